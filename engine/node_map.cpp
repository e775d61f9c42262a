#include "engine/node_map.h"

#include <cctype>

#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "protocol/location.h"

namespace engine {

std::map<char, std::string> driveRootsOf(const std::vector<std::string>& nodeFileLines)
{
    std::map<char, std::string> roots;
    for (const std::string& line : nodeFileLines) {
        if (line.find('=') == std::string::npos)
            continue;
        const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
        if (key.size() != 7 || !key.starts_with("DRIVE ") ||
            !std::isalpha(static_cast<unsigned char>(key[6])))
            continue;
        const std::string value = databank::Data::ValueOfLine(line);
        if (!value.empty() && !roots.contains(key[6]))
            roots[key[6]] = value;
    }
    return roots;
}

NodeMap::NodeMap(databank::Data& data, EngineConfig config) : m_data(data), m_config(std::move(config)) {}

Node NodeMap::find(const std::string& name)
{
    const std::string wanted = databank::trimBlanks(name);
    if (wanted.empty())
        throw RequestFailure("no node was named");
    if (databank::equalsIgnoringCase(wanted, databank::trimBlanks(m_config.localDescription)))
        return {wanted, true, {}};
    if (!m_config.nodesDirectory.empty() &&
        protocol::classifyNodeFile(wanted) == protocol::NodeFileKind::Node) {
        // Databank names, kept byte for byte as the location databank gives the directory.
        const std::string& directory = m_config.nodesDirectory;
        for (const std::string& file :
             m_data.services().files.listFiles(platform::joinText(directory, "*"))) {
            if (databank::equalsIgnoringCase(databank::trimBlanks(file), wanted))
                return {wanted, false, driveRootsOf(m_data.ReadLines(platform::joinText(directory, file)))};
        }
    }
    throw RequestFailure("the node " + wanted + " is unknown");
}

std::string NodeMap::hostRootOf(const Node& node, char drive)
{
    platform::DriveMap& drives = m_data.services().drives;
    const std::string driveName = std::string{drive, ':'} + " of node " + node.name;
    if (node.local) {
        if (!drives.isReady(drive))
            throw RequestFailure("drive " + driveName + " is not ready");
        return drives.hostRoot(drive);
    }
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    if (!root->second.starts_with('/'))
        throw RequestFailure("the node file gives drive " + driveName + " no absolute host directory");
    return root->second;
}

std::shared_ptr<platform::ConfinedTree> NodeMap::treeOf(const Node& node, char drive)
{
    const std::string hostRoot = hostRootOf(node, drive);
    try {
        return m_data.services().files.openTree(hostRoot, std::string{drive, ':'});
    } catch (const platform::Failure&) {
        throw RequestFailure("drive " + std::string{drive, ':'} + " of node " + node.name + " is not ready");
    }
}

NodeLocation NodeMap::locate(const Node& node, const platform::WindowsPath& path)
{
    NodeLocation location{node.name, path, path, treeOf(node, path.drive())};
    try {
        location.path = platform::WindowsPath::driveRoot(path.drive());
        for (const std::string& component : location.tree->foundCase(path.components()))
            location.path = location.path / component;
    } catch (const platform::Failure& failure) {
        if (failure.kind() != platform::FailureKind::LeadsOutside)
            throw;
        throw RequestFailure("the path " + nodePathText(path) + " on node " + node.name +
                             " leads outside the node's drive through a symbolic link");
    }
    return location;
}

} // namespace engine

#include "engine/node_map.h"

#include <cctype>

#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/failure.h"
#include "protocol/location.h"

namespace engine {

namespace {

bool isWithin(const std::string& path, const std::string& root)
{
    return root == "/" || path == root || path.starts_with(root + "/");
}

platform::WindowsPath withComponents(platform::WindowsPath directory,
                                     const std::vector<std::string>& components)
{
    for (const std::string& component : components)
        directory = directory / component;
    return directory;
}

// The components below hostRoot that host names, in the case they have on disk.
std::vector<std::string> componentsBelow(const std::string& host, const std::string& hostRoot,
                                         const std::vector<std::string>& given)
{
    if (!host.starts_with(hostRoot + "/"))
        return given;
    std::vector<std::string> found;
    std::size_t start = hostRoot.size() + 1;
    while (start <= host.size()) {
        const std::size_t slash = std::min(host.find('/', start), host.size());
        found.push_back(host.substr(start, slash - start));
        start = slash + 1;
    }
    return found.size() == given.size() ? found : given;
}

} // namespace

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

platform::WindowsPath NodeMap::windowsRootOf(const Node& node, char drive)
{
    platform::DriveMap& drives = m_data.services().drives;
    const std::string driveName = std::string{drive, ':'} + " of node " + node.name;
    if (node.local) {
        if (!drives.isReady(drive))
            throw RequestFailure("drive " + driveName + " is not ready");
        return platform::WindowsPath::driveRoot(drive);
    }
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    if (!root->second.starts_with('/'))
        throw RequestFailure("the node file gives drive " + driveName + " no absolute host directory");
    try {
        const std::string windowsRoot = drives.toWindows(m_data.services().files.realHostPath(root->second));
        if (m_data.services().files.isDirectory(windowsRoot))
            return platform::WindowsPath(windowsRoot);
    } catch (const platform::Failure&) {
        // Reported below like a missing directory: the drive cannot be reached.
    }
    throw RequestFailure("drive " + driveName + " is not ready");
}

NodeLocation NodeMap::locate(const Node& node, const platform::WindowsPath& path)
{
    platform::DriveMap& drives = m_data.services().drives;
    const platform::WindowsPath windowsRoot = windowsRootOf(node, path.drive());
    const std::string hostRoot = drives.toHost(windowsRoot.text());
    const std::string realRoot = m_data.services().files.realHostPath(hostRoot);

    NodeLocation location{node.name, path, path, withComponents(windowsRoot, path.components()), {}};
    const std::string host = drives.toHost(location.windowsPath.text());
    location.realHostPath = m_data.services().files.realHostPath(host);
    if (!isWithin(location.realHostPath, realRoot))
        throw RequestFailure("the path " + nodePathText(path) + " on node " + node.name +
                             " leads outside the node's drive through a symbolic link");
    location.path = withComponents(platform::WindowsPath::driveRoot(path.drive()),
                                   componentsBelow(host, hostRoot, path.components()));
    return location;
}

} // namespace engine

/*
 * Turns node names into nodes (the local machine, a node file naming host directories per drive,
 * or a remote machine) and request paths into places on them. find reads the cluster-nodes
 * directory and yields a Node, which locate, locateRemote and treeOf then take. treeOf opens each
 * drive's directory as a confined tree and holds it in m_trees, keyed by the node's name in
 * capitals and the drive letter, so later calls reuse it while its host directory stays the same
 * and is not deleted.
 */
#include "engine/node_map.h"

#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "platform/path_lookups.h"
#include "protocol/location.h"
#include "protocol/node_file.h"

namespace engine {

std::map<char, std::string> driveRootsOf(const std::vector<std::string>& nodeFileLines)
{
    std::map<char, std::string> roots;
    for (const std::string& line : nodeFileLines) {
        if (line.find('=') == std::string::npos)
            continue;
        // protocol::driveOfKey decides which keys name a drive; try_emplace keeps the first value
        // per drive, so a later line for the same letter is ignored, and empty values are skipped.
        const auto drive = protocol::driveOfKey(databank::Data::KeyOfLine(line));
        const std::string value = databank::Data::ValueOfLine(line);
        if (drive && !value.empty())
            roots.try_emplace(*drive, value);
    }
    return roots;
}

std::optional<RemoteMachine> remoteMachineOf(const std::string& node,
                                             const std::vector<std::string>& nodeFileLines)
{
    // The whole file is checked before anything is read from it, so a bad node file throws instead
    // of yielding a partial machine.
    if (const auto problem = protocol::nodeFileProblem(node, nodeFileLines))
        throw RequestFailure(*problem);
    const auto file = protocol::readMachineNodeFile(nodeFileLines);
    // No machine means the node file names no transport, and the node is served through host
    // directories.
    if (!file)
        return std::nullopt;
    return RemoteMachine{node,          file->host,           file->port,           file->user,
                         file->keyFile, file->knownHostsFile, file->transfersAtOnce};
}

basics::RemotePath remotePathOf(const std::string& driveDirectory, const basics::WindowsPath& path)
{
    // Trailing separators are dropped so each appended component joins the directory with a single
    // separator.
    basics::RemotePath remote = basics::RemotePath(driveDirectory).withoutTrailingSeparators();
    for (const std::string& component : path.components()) {
        // The string_view of length 2 puts the NUL into the set; a plain literal would end the set
        // at the NUL and check only "/".
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            throw RequestFailure("the path " + nodePathText(path) +
                                 " holds a name not allowed on a remote node");
        remote = remote / component;
    }
    return remote;
}

NodeMap::NodeMap(databank::Data& data, EngineConfig config) : m_data(data), m_config(std::move(config)) {}

Node NodeMap::find(const std::string& name)
{
    // Both sides are trimmed and compared ignoring case; the local node carries no host roots and
    // no machine, since its drives come from the platform's drive map.
    const std::string wanted = databank::trimBlanks(name);
    if (wanted.empty())
        throw RequestFailure("no node was named");
    if (databank::equalsIgnoringCase(wanted, databank::trimBlanks(m_config.localDescription)))
        return {wanted, true, {}, std::nullopt};
    // Node files are searched only when a directory is configured and the name is one protocol
    // accepts as a node file's; the first listed file whose trimmed name matches ignoring case
    // wins, and remoteMachineOf may still throw for its content.
    if (!m_config.nodesDirectory.empty() &&
        protocol::classifyNodeFile(wanted) == protocol::NodeFileKind::Node) {
        // Databank names, kept byte for byte as the location databank gives the directory.
        const std::string& directory = m_config.nodesDirectory;
        for (const std::string& file : m_data.services().files.listFiles(basics::joinText(directory, "*"))) {
            if (databank::equalsIgnoringCase(databank::trimBlanks(file), wanted)) {
                const std::vector<std::string> lines =
                    protocol::nodeFileLines(m_data.ReadLines(basics::joinText(directory, file)));
                return {wanted, false, driveRootsOf(lines), remoteMachineOf(wanted, lines)};
            }
        }
    }
    // Reached for a name that is neither the local description nor any node file.
    throw RequestFailure("the node " + wanted + " is unknown");
}

std::string NodeMap::hostRootOf(const Node& node, char drive)
{
    platform::DriveMap& drives = m_data.services().drives;
    const std::string driveName = std::string{drive, ':'} + " of node " + node.name;
    if (node.local) {
        // A local drive that the drive map does not report ready is refused rather than opened.
        if (!drives.isReady(drive))
            throw RequestFailure("drive " + driveName + " is not ready");
        return drives.hostRoot(drive);
    }
    if (node.machine)
        throw RequestFailure("the node " + node.name + " is a remote machine, not a folder of this host");
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    // A relative directory in the node file is refused, so a drive never depends on the engine's
    // working directory.
    if (!platform::hostpaths::isAbsolute(root->second))
        throw RequestFailure("the node file gives drive " + driveName + " no absolute host directory");
    return root->second;
}

std::shared_ptr<platform::ConfinedTree> NodeMap::treeOf(const Node& node, char drive)
{
    const std::string hostRoot = hostRootOf(node, drive);
    // operator[] makes an empty entry on first use; the capitals make "node-a" and "NODE-A" share
    // one held tree.
    HeldTree& held = m_trees[{databank::upperCase(node.name), drive}];
    // A folder deleted since (and made anew, say) is looked for again, as strictly as the first time.
    if (held.tree && held.hostRoot == hostRoot && !held.tree->rootDeleted())
        return held.tree;
    const std::string driveName = std::string{drive, ':'};
    try {
        // Only the local node follows symbolic links on the way to its drive's directory; for node
        // files a link there fails with LeadsOutside.
        held.tree = m_data.services().files.openTree(hostRoot, driveName,
                                                     node.local ? platform::LinksOnTheWay::Followed
                                                                : platform::LinksOnTheWay::Refused,
                                                     platform::TreeResolution::Best);
    } catch (const platform::Failure& failure) {
        // The held tree is dropped, so the next call opens the directory anew instead of returning
        // an older tree.
        held.tree.reset();
        if (failure.kind() == platform::FailureKind::LeadsOutside)
            throw RequestFailure("the folder of drive " + driveName + " of node " + node.name + ", " +
                                 hostRoot + ", is a symbolic link (or lies under one); it is not used");
        // Every failure other than a link on the way is reported as the drive not being ready.
        throw RequestFailure("drive " + driveName + " of node " + node.name + " is not ready");
    }
    // The host root is recorded only after a successful open; the reuse check above compares
    // against it.
    held.hostRoot = hostRoot;
    return held.tree;
}

RemoteLocation NodeMap::locateRemote(const Node& node, const basics::WindowsPath& path)
{
    if (!node.machine)
        throw RequestFailure("the node " + node.name + " is no remote machine");
    const char drive = path.drive();
    // The drive is the path's own letter; the path is not looked up on the machine, only joined
    // onto the drive's directory.
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    if (!basics::RemotePath(root->second).isAbsolute())
        throw RequestFailure("the node file gives drive " + std::string{drive, ':'} + " of node " +
                             node.name + " no absolute directory on its machine");
    return {node.name, *node.machine, path, remotePathOf(root->second, path)};
}

NodeLocation NodeMap::locate(const Node& node, const basics::WindowsPath& path)
{
    // The tree is opened first, which may throw; the path is then rebuilt from the drive's root
    // with the on-disk spelling, so C:\DATA\a.txt whose folder is "Data" on disk becomes
    // C:\Data\a.txt.
    NodeLocation location{node.name, path, path, treeOf(node, path.drive())};
    try {
        location.path = basics::WindowsPath::driveRoot(path.drive());
        for (const std::string& component : location.tree->foundCase(path.components()))
            location.path = location.path / component;
    } catch (const platform::Failure& failure) {
        // Other platform failures pass through unchanged; only a path escaping through a symbolic
        // link becomes a RequestFailure.
        if (failure.kind() != platform::FailureKind::LeadsOutside)
            throw;
        throw RequestFailure("the path " + nodePathText(path) + " on node " + node.name +
                             " leads outside the node's drive through a symbolic link");
    }
    return location;
}

} // namespace engine

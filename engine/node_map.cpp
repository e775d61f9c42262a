#include "engine/node_map.h"

#include <algorithm>
#include <cctype>

#include "databank/data.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "platform/host_paths.h"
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

namespace {

// A node file's keys by meaning, compared upper-cased and trimmed as "Drive " is.
constexpr const char* TransportKey = "TRANSPORT";
constexpr const char* HostKey = "HOST";
constexpr const char* PortKey = "PORT";
constexpr const char* UserKey = "USER";
constexpr const char* KeyFileKey = "KEY FILE";
constexpr const char* KnownHostsKey = "KNOWN HOSTS FILE";
constexpr int DefaultPort = 22;

// "Password", "Pass", "Key Passphrase", "PWD", "Secret": whatever the spelling, a node file that
// tries to give a secret is refused rather than having it ignored silently.
bool looksLikeSecret(const std::string& upperKey)
{
    std::string letters;
    std::copy_if(upperKey.begin(), upperKey.end(), std::back_inserter(letters),
                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    return letters.find("PASS") != std::string::npos || letters.find("PWD") != std::string::npos ||
           letters.find("SECRET") != std::string::npos;
}

// Host and user reach the transport as values of their own; still, a leading "-" or a blank could
// be taken for an option or split wherever they are passed on.
bool isPlainWord(const std::string& value)
{
    return !value.empty() && value.front() != '-' && std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
}

std::optional<int> portOf(const std::string& value)
{
    if (value.empty() || value.size() > 5 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int port = std::stoi(value);
    return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

} // namespace

std::optional<RemoteMachine> remoteMachineOf(const std::string& node,
                                             const std::vector<std::string>& nodeFileLines)
{
    const std::string where = "the node file of " + node;
    std::map<std::string, std::string> values;
    for (const std::string& line : nodeFileLines) {
        if (line.find('=') == std::string::npos)
            continue;
        const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
        if (looksLikeSecret(key))
            throw RequestFailure(where + " gives a password (" + databank::Data::KeyOfLine(line) +
                                 "); passwords are never used: name a key file or use the SSH agent");
        if (!values.contains(key))
            values[key] = databank::Data::ValueOfLine(line);
    }
    const auto valueOf = [&](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    const std::string transport = valueOf(TransportKey);
    if (transport.empty()) {
        for (const char* key : {HostKey, PortKey, UserKey, KeyFileKey, KnownHostsKey}) {
            if (values.contains(key))
                throw RequestFailure(where + " names a machine but no Transport (sftp)");
        }
        return std::nullopt;
    }
    if (!databank::equalsIgnoringCase(transport, "sftp"))
        throw RequestFailure(where + " names the unknown Transport " + transport + " (only sftp is known)");

    RemoteMachine machine;
    machine.node = node;
    machine.host = valueOf(HostKey);
    machine.user = valueOf(UserKey);
    machine.keyFile = valueOf(KeyFileKey);
    machine.knownHostsFile = valueOf(KnownHostsKey);
    if (!isPlainWord(machine.host))
        throw RequestFailure(
            where + (machine.host.empty() ? " names no Host" : " names a Host that is no host name"));
    if (!isPlainWord(machine.user))
        throw RequestFailure(
            where + (machine.user.empty() ? " names no User" : " names a User that is no user name"));
    if (machine.knownHostsFile.empty())
        throw RequestFailure(where + " names no Known Hosts File; a machine's key is always checked");
    if (!machine.knownHostsFile.starts_with('/'))
        throw RequestFailure(where + " gives a Known Hosts File that is no absolute host path");
    if (!machine.keyFile.empty() && !machine.keyFile.starts_with('/'))
        throw RequestFailure(where + " gives a Key File that is no absolute host path");
    const std::string port = valueOf(PortKey);
    if (!port.empty()) {
        const auto number = portOf(port);
        if (!number)
            throw RequestFailure(where + " gives the bad Port " + port + " (a number from 1 to 65535)");
        machine.port = *number;
    } else {
        machine.port = DefaultPort;
    }
    return machine;
}

std::string remotePathOf(const std::string& driveDirectory, const platform::WindowsPath& path)
{
    std::string remote = driveDirectory;
    while (remote.size() > 1 && remote.back() == '/')
        remote.pop_back();
    for (const std::string& component : path.components()) {
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            throw RequestFailure("the path " + nodePathText(path) +
                                 " holds a name not allowed on a remote node");
        remote += (remote.ends_with('/') ? "" : "/") + component;
    }
    return remote;
}

NodeMap::NodeMap(databank::Data& data, EngineConfig config) : m_data(data), m_config(std::move(config)) {}

Node NodeMap::find(const std::string& name)
{
    const std::string wanted = databank::trimBlanks(name);
    if (wanted.empty())
        throw RequestFailure("no node was named");
    if (databank::equalsIgnoringCase(wanted, databank::trimBlanks(m_config.localDescription)))
        return {wanted, true, {}, std::nullopt};
    if (!m_config.nodesDirectory.empty() &&
        protocol::classifyNodeFile(wanted) == protocol::NodeFileKind::Node) {
        // Databank names, kept byte for byte as the location databank gives the directory.
        const std::string& directory = m_config.nodesDirectory;
        for (const std::string& file :
             m_data.services().files.listFiles(platform::joinText(directory, "*"))) {
            if (databank::equalsIgnoringCase(databank::trimBlanks(file), wanted)) {
                const std::vector<std::string> lines = m_data.ReadLines(platform::joinText(directory, file));
                return {wanted, false, driveRootsOf(lines), remoteMachineOf(wanted, lines)};
            }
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
    if (node.machine)
        throw RequestFailure("the node " + node.name + " is a remote machine, not a folder of this host");
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    if (!platform::hostpaths::isAbsolute(root->second))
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

RemoteLocation NodeMap::locateRemote(const Node& node, const platform::WindowsPath& path)
{
    if (!node.machine)
        throw RequestFailure("the node " + node.name + " is no remote machine");
    const char drive = path.drive();
    const auto root = node.hostRoots.find(drive);
    if (root == node.hostRoots.end())
        throw RequestFailure("the node " + node.name + " has no drive " + std::string{drive, ':'});
    if (!root->second.starts_with('/'))
        throw RequestFailure("the node file gives drive " + std::string{drive, ':'} + " of node " +
                             node.name + " no absolute directory on its machine");
    return {node.name, *node.machine, path, remotePathOf(root->second, path)};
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

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace protocol {

// A node file (in the cluster-nodes directory, named after the node) names either a host directory
// per drive of a node kept on this machine, or a machine that serves the node over SFTP. The engine
// reads it; the window's Add machine dialog writes the second kind. Keys match trimmed and
// regardless of case, as every databank key does.
namespace node_key {
inline constexpr const char* DrivePrefix = "Drive "; // + letter: the drive's directory
inline constexpr const char* Transport = "Transport";
inline constexpr const char* Host = "Host";
inline constexpr const char* Port = "Port";
inline constexpr const char* User = "User";
inline constexpr const char* KeyFile = "Key File";
inline constexpr const char* KnownHostsFile = "Known Hosts File";
} // namespace node_key

// The one transport a node file may name.
inline constexpr const char* SftpTransport = "sftp";
inline constexpr int DefaultSshPort = 22;

// A node file's lines as people write them: the databank reader ends lines at CR LF only, so a
// file written in an editor that ends its lines with LF (or CR) alone comes as one line. Each line
// given is split again at every LF and CR; empty pieces go.
std::vector<std::string> nodeFileLines(const std::vector<std::string>& databankLines);

// A node served by a machine over SFTP, as its node file gives it.
struct MachineNodeFile
{
    std::string host;
    int port = DefaultSshPort;
    std::string user;
    std::string keyFile;                // host path of the private key; empty: the user's SSH agent
    std::string knownHostsFile;         // host path of the known-hosts file the machine's key is checked in
    std::map<char, std::string> drives; // upper-case drive letter -> absolute directory on the machine
};

// The node file's lines for machine: the keys above in a fixed order, "Port" always written.
std::vector<std::string> machineNodeFileLines(const MachineNodeFile& machine);

// The values of a machine's node file as written, for showing them again (the Add machine dialog's
// Edit): the first entry of each key, "Port" as given when it is a number, else the default.
// Nothing is checked here; nothing when the lines name no "Transport".
std::optional<MachineNodeFile> readMachineNodeFile(const std::vector<std::string>& lines);

} // namespace protocol

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/location.h"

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
inline constexpr const char* TransfersAtOnce = TransfersAtOnceKey; // copies to or from the machine at once
} // namespace node_key

// The one transport a node file may name.
inline constexpr const char* SftpTransport = "sftp";
inline constexpr int DefaultSshPort = 22;
inline constexpr int DefaultMachineTransfersAtOnce = 2;

// A node file's lines as people write them: the databank reader ends lines at CR LF only, so a
// file written in an editor that ends its lines with LF (or CR) alone comes as one line. Each line
// given is split again at every LF and CR; empty pieces go.
std::vector<std::string> nodeFileLines(const std::vector<std::string>& databankLines);

// The port a text gives: a number from 1 to 65535 in at most five digits, nothing else.
std::optional<int> portNumber(const std::string& text);

// The drive letter (upper case) that a node file's key names: "Drive " and a letter, matched trimmed
// and regardless of case ("drive c" gives 'C'); nothing for every other key.
std::optional<char> driveOfKey(const std::string& key);

// The first reason a node file (its lines as nodeFileLines gives them) cannot be used, in words that
// name the node file ("the node file of node-b names no Host"); nothing when it can. The engine
// refuses such a node with these words; the Add machine dialog checks what it is about to write,
// given machineNodeFileLines, with the same words. In order:
// - any node file: a key that may hold a secret (one holding PASS, PW, SECRET, PEM or TOKEN, blanks
//   and letter case aside: "Password", "Pw", "Key Pem", "Api Token"; secrets are never read, and the
//   value is never repeated), and keys of a machine without "Transport";
// - a machine's node file (one with "Transport"): a transport other than sftp, a key other than the
//   node_key ones (a folder node's file may carry notes under keys of its own), a missing or unsafe
//   Host or User (empty, starting with "-", holding blanks or control characters), a missing or
//   relative Known Hosts File, a relative Key File, a Port that is no number from 1 to 65535, and a
//   Transfers At Once that is no number from 1 to 32 (protocol::transfersAtOnceNumber).
// Lines without "=" hold no key and are passed over, as the databank passes over them.
std::optional<std::string> nodeFileProblem(const std::string& node, const std::vector<std::string>& lines);

// A node served by a machine over SFTP, as its node file gives it.
struct MachineNodeFile
{
    std::string host;
    int port = DefaultSshPort;
    std::string user;
    std::string keyFile;                // host path of the private key; empty: the user's SSH agent
    std::string knownHostsFile;         // host path of the known-hosts file the machine's key is checked in
    std::map<char, std::string> drives; // upper-case drive letter -> absolute directory on the machine
    int transfersAtOnce = DefaultMachineTransfersAtOnce;
};

// The node file's lines for machine: the keys above in a fixed order, "Port" always written,
// "Transfers At Once" only when it is not the default.
std::vector<std::string> machineNodeFileLines(const MachineNodeFile& machine);

// The values of a machine's node file as written, for showing them again (the Add machine dialog's
// Edit): the first entry of each key, "Port" and "Transfers At Once" as given when they are numbers,
// else the defaults.
// Nothing is checked here; nothing when the lines name no "Transport".
std::optional<MachineNodeFile> readMachineNodeFile(const std::vector<std::string>& lines);

} // namespace protocol

#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_link/host_keys.h"
#include "protocol/node_file.h"

namespace databank {
class Data;
}

namespace engine_link {

// What the machine dialog's fields hold, as typed.
struct MachineForm
{
    std::string node;
    std::string host;
    std::string port;
    std::string user;
    std::string keyFile; // host path of the private key; empty: the SSH agent's keys
    // Drive letter and absolute directory on the machine, one pair a row of the dialog's table;
    // rows left wholly empty count as none.
    std::vector<std::pair<std::string, std::string>> drives;
    // "Transfers At Once" of the node file; empty: the default.
    std::string transfersAtOnce = {};

    friend bool operator==(const MachineForm&, const MachineForm&) = default;
};

// Whether a node file is written for a node that is new or in place of an existing node's.
enum class NodeWrite { Add, Replace };

// What stands in the way of saving form, in words, one sentence a problem; none when nothing does.
// On Add the node's name must be a name the cluster-nodes directory lists as a node (no blanks at
// its ends, no character a Windows file name cannot hold, no dot-file, none of the names that stand
// for no node), and name no node yet, neither by a node file nor as this machine's own node. Reads
// the location databank and the cluster-nodes directory; a read that fails is a problem too.
std::vector<std::string> machineFormProblems(databank::Data& data, const MachineForm& form, NodeWrite write);

// The port form gives (a number from 1 to 65535), or nothing.
std::optional<int> portOf(const MachineForm& form);

// The dialog's fields for node's machine as its node file gives it.
MachineForm formOf(const std::string& node, const protocol::MachineNodeFile& machine);

// The path of node's file in the cluster-nodes directory. Throws platform::Failure when the location
// databank names no cluster-nodes directory or cannot be read.
std::string nodeFilePath(databank::Data& data, const std::string& node);

// The machine node's file as it stands, or nothing for a node that is a folder of this host.
// Throws platform::Failure when it cannot be read, and with NotFound when there is none.
std::optional<protocol::MachineNodeFile> readMachineNode(databank::Data& data, const std::string& node);

// Saves the machine of form (which has no problems): the host keys read from it, when there are
// any, go into MOXDESK's own known-hosts file (machinesKnownHostsFile) in place of the lines of the
// same host and port, and the node file names that file; without keys it names keptKnownHostsFile,
// the one the node file named before. The node file is written whole aside (a hidden file) and then
// moved into place: on Add never over a file that stands there (platform::Failure AlreadyExists,
// and the node file there is left as it was), on Replace in place of the old one. Throws
// platform::Failure; a node file that fails leaves no half-written file.
void saveMachine(databank::Data& data, const MachineForm& form, const std::vector<HostKey>& keys,
                 const std::string& keptKnownHostsFile, NodeWrite write);

// Deletes node's file. Throws platform::Failure.
void removeNodeFile(databank::Data& data, const std::string& node);

} // namespace engine_link

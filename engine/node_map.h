#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basics/slash_path.h"
#include "engine/engine_config.h"
#include "engine/node_path.h"
#include "engine/remote_link.h"

namespace databank {
class Data;
}

namespace platform {
class ConfinedTree;
}

namespace engine {

// A node file (in the cluster-nodes directory, named after the node) is a databank naming the host
// directory that serves as each of the node's drives:
//
//     Drive C=/srv/cluster/node-a/c
//     Drive D=/srv/cluster/node-a/d
//
// Keys "Drive " + letter match regardless of case and blanks; values are absolute host paths.
// Other lines are left alone, so a node file may carry notes of its own. The lines are the node
// file's as protocol::nodeFileLines gives them: LF, CR LF and CR all end a line.
std::map<char, std::string> driveRootsOf(const std::vector<std::string>& nodeFileLines);

// A node file may instead name a machine that serves the node over SFTP; each drive is then an
// absolute directory on that machine:
//
//     Transport=sftp
//     Host=files.example.org
//     Port=22
//     User=mox
//     Key File=/home/mox/.ssh/id_ed25519
//     Known Hosts File=/home/mox/.ssh/known_hosts
//     Transfers At Once=2
//     Drive C=/srv/mox/c
//
// Port defaults to 22; without "Key File" the SSH agent offers the keys. "Transfers At Once", how
// many copies to or from the machine may run at once, defaults to 2 and may be 1 to 32. Keys match
// as "Drive " does. Gives nothing for a node file without "Transport". Throws RequestFailure with the
// words of protocol::nodeFileProblem, which name the node, for whatever that finds: an unknown
// transport or key, a missing Host, User or Known Hosts File, a bad port or Transfers At Once,
// relative key paths, and any key that may hold a secret (secrets are never read or used).
std::optional<RemoteMachine> remoteMachineOf(const std::string& node,
                                             const std::vector<std::string>& nodeFileLines);

// The path on a remote machine of a node path on a drive kept in driveDirectory (absolute): the
// directory followed by the path's components. Throws RequestFailure for a component that could
// name anything but an entry beneath the directory ("", ".", "..", "/" or NUL inside).
basics::RemotePath remotePathOf(const std::string& driveDirectory, const basics::WindowsPath& path);

// A node of the cluster: the local one (this machine through the platform's drive map), one
// whose node file names a host directory per drive, or one on a remote machine.
struct Node
{
    std::string name;
    bool local = false;
    std::map<char, std::string> hostRoots; // drive letter -> host directory, or directory on the machine
    std::optional<RemoteMachine> machine;  // set for a node on a remote machine
};

// A node path on a remote node's drive. Names are taken exactly as given: the machine's file system
// tells letter case apart, and a search regardless of case would cost a listing per component.
struct RemoteLocation
{
    std::string node;
    RemoteMachine machine;
    basics::WindowsPath path;      // as the request gave it
    basics::RemotePath remotePath; // the absolute path on the machine
};

// A node path made concrete on its drive. Every file operation on it goes through the drive's
// tree, which never leaves the drive's directory.
struct NodeLocation
{
    std::string node;
    basics::WindowsPath requested;                // as the request gave it
    basics::WindowsPath path;                     // with the case of the entries found on disk
    std::shared_ptr<platform::ConfinedTree> tree; // the drive's directory

    // The path within the tree.
    const std::vector<std::string>& inTree() const { return path.components(); }
};

// Finds nodes by name and confines their paths to their drives.
class NodeMap
{
  public:
    NodeMap(databank::Data& data, EngineConfig config);

    // The node named (blanks around it and letter case do not count). Throws RequestFailure for a
    // name that is neither the local description nor a node file of the cluster-nodes directory.
    Node find(const std::string& name);
    // Where path lies on node. Throws RequestFailure when the node has no such drive, the drive is
    // not ready, or the path leads outside the drive's directory through a symbolic link.
    NodeLocation locate(const Node& node, const basics::WindowsPath& path);
    // Where path lies on a remote node. Throws RequestFailure when the node has no such drive.
    RemoteLocation locateRemote(const Node& node, const basics::WindowsPath& path);
    // The directory of the node's drive, opened as a tree. Throws RequestFailure as locate does.
    // Each drive's directory is found by its path once and then held for as long as the map lives,
    // so that renaming it, or putting a link in its place, changes nothing; a node file that names
    // another directory for the drive, or a directory deleted meanwhile, has it looked for anew. A node
    // file's directory that is a symbolic link or lies under one is refused. The local node's drives follow
    // links on the way to them: the prefix and the folders above it are the user's own (a /home that is a
    // link, say).
    std::shared_ptr<platform::ConfinedTree> treeOf(const Node& node, char drive);

  private:
    struct HeldTree
    {
        std::string hostRoot;
        std::shared_ptr<platform::ConfinedTree> tree;
    };

    // The host directory of the drive: the drive map's for the local node, the node file's else.
    // Refuses a remote node, whose directories are not the host's.
    std::string hostRootOf(const Node& node, char drive);

    databank::Data& m_data;
    EngineConfig m_config;
    // By the node's name in capitals and the drive letter.
    std::map<std::pair<std::string, char>, HeldTree> m_trees;
};

} // namespace engine

#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_config.h"
#include "engine/node_path.h"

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
// Other lines are left alone, so a node file may carry notes of its own.
std::map<char, std::string> driveRootsOf(const std::vector<std::string>& nodeFileLines);

// A node of the cluster: the local one (this machine through the platform's drive map) or one
// whose node file names a host directory per drive.
struct Node
{
    std::string name;
    bool local = false;
    std::map<char, std::string> hostRoots; // drive letter -> host directory (node files only)
};

// A node path made concrete on its drive. Every file operation on it goes through the drive's
// tree, which never leaves the drive's directory.
struct NodeLocation
{
    std::string node;
    platform::WindowsPath requested;              // as the request gave it
    platform::WindowsPath path;                   // with the case of the entries found on disk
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
    NodeLocation locate(const Node& node, const platform::WindowsPath& path);
    // The directory of the node's drive, opened as a tree. Throws RequestFailure as locate does.
    std::shared_ptr<platform::ConfinedTree> treeOf(const Node& node, char drive);

  private:
    // The host directory of the drive: the drive map's for the local node, the node file's else.
    std::string hostRootOf(const Node& node, char drive);

    databank::Data& m_data;
    EngineConfig m_config;
};

} // namespace engine

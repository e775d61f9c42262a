#pragma once

#include <map>
#include <string>
#include <vector>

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

} // namespace engine

#pragma once

#include <string>
#include <vector>

#include "protocol/request.h"

namespace engine {

// A path that a request reads or writes, on its node: the order requests keep is decided by these.
// Names count regardless of letter case, as requests give them: two spellings of one file on a node
// whose file system tells case apart are then kept in order too, which costs only overlap.
struct PathClaim
{
    std::string node;                    // lower case, blanks around it left out
    std::vector<std::string> components; // lower case; the drive ("c:") first
};

// The paths request reads or writes on their nodes; shownNode stands for the node of a request that
// names none (the node of the listing on show). A listing claims nothing: it reads what is there
// when it runs and never waits. A path that cannot be read as a node path is claimed as written, so
// that such a request still keeps its place against the same text.
std::vector<PathClaim> claimsOf(const protocol::Request& request, const std::string& shownNode);

// Whether two paths lie on one node and one is the other or lies inside it.
bool overlaps(const PathClaim& a, const PathClaim& b);

// Whether a request claiming later must wait for one claiming earlier: any of its paths overlaps
// any of the earlier's. Requests on disjoint paths run at the same time.
bool mustWaitFor(const std::vector<PathClaim>& later, const std::vector<PathClaim>& earlier);

} // namespace engine

#pragma once

#include <stdexcept>

namespace engine {

// A request that cannot be carried out (unknown node, path outside the node, missing file, ...);
// what() is the cause as the user is told it.
class RequestFailure : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Long work (a copy, a compare) given up half way because the engine is to stop. It is no failure
// of the request, which stays waiting for the next start: no answer is written for it.
struct WorkStopped
{
};

} // namespace engine

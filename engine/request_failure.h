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

} // namespace engine

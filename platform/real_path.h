#pragma once

#include <string>

namespace platform {

// The host path with every symbolic link, "." and ".." resolved as far as it exists: the canonical
// path of its deepest existing ancestor, followed by the components below it that do not exist
// (yet). A link that leads nowhere counts as not existing. Lets callers confine a path to a
// directory tree by comparing prefixes. Throws Failure(InvalidArgument) for a relative path.
std::string realHostPath(const std::string& hostPath);

} // namespace platform

#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Listing by pattern, which HostFileSystem does alike on every host; the host's own file gives what
// only it can tell about entries.

// A fully qualified path cut after its last separator: "C:\a\" and "b*.txt", or "C:\" and "". The
// directory keeps its separator, as failures name it.
std::pair<std::string, std::string> directoryAndName(const std::string& full);

// The name of the ordinary file at hostPath that is not hidden, in the case it has on disk; none for
// anything else.
std::optional<std::string> listedFileName(const std::string& hostPath);

// The names of a host directory's ordinary files that are not hidden and match namePattern; a
// missing directory lists none. shown names the listing in failures.
std::vector<std::string> listedFileNames(const std::string& hostDirectory, const std::string& namePattern,
                                         const std::string& shown);

} // namespace platform

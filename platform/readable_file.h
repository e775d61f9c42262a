#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace platform {

// The metadata of the regular file at hostPath (links followed) when this process may read it, or
// nothing when it is missing, no regular file, or unreadable. The file is opened for reading and
// closed again without waiting, so a FIFO or a device never blocks the look. For files that another
// program is handed by their host path: the link to remote machines checks the key and known-hosts
// files it hands to its transport, and, as that link, this is built for POSIX hosts only so far.
std::optional<FileStat> readableFileStat(const std::string& hostPath);

} // namespace platform

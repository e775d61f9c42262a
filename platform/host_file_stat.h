#pragma once

#include <sys/stat.h>

#include "platform/file_system.h"

namespace platform {

// What the host's stat() says about a file, in the platform's terms.
FileStat fileStatOf(const struct stat& status);

} // namespace platform

#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace databank {

// The databank file at path opened for reading, or nothing when no ordinary file stands there
// (another program may remove it between the test and the opening; it then holds no entry).
std::unique_ptr<platform::File> openIfPresent(platform::FileSystem& files, const std::string& path);

} // namespace databank

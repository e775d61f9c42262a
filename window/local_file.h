#pragma once

#include <string>

#include "platform/file_system.h"

namespace window {

// What the file system records about the local file that path names. Throws platform::Failure
// when it names none: a missing file, a directory or a wildcard pattern.
platform::FileStat localFileStat(platform::FileSystem& files, const std::string& path);

// True when a file, hidden or not, stands at path. Throws platform::Failure when that cannot be
// told (a drive that is not ready).
bool localFileExists(platform::FileSystem& files, const std::string& path);

} // namespace window

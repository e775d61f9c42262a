#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace window {

// The checks the file commands make before they act.

// What the file system records about the local file that path names. Throws platform::Failure
// when it names none: a missing file, a directory or a wildcard pattern.
platform::FileStat localFileStat(platform::FileSystem& files, const std::string& path);

// True when a file, hidden or not, stands at path. Throws platform::Failure when that cannot be
// told (a drive that is not ready).
bool localFileExists(platform::FileSystem& files, const std::string& path);

// True when at least one of names occurs anywhere inside text, regardless of case. A substring
// test, not a comparison of whole names: a listed "log" clashes with "C:\dir\catalog.txt".
bool nameClash(const std::vector<std::string>& names, const std::string& text);

} // namespace window

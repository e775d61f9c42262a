#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace window {

// The checks the file commands make before they act.

// Both look at the path beneath its drive's folder without following a symbolic link (see
// local_files.h).

// What the file system records about the local file that path names. Throws platform::Failure
// when it names none: a missing file, a directory, a link or a wildcard pattern.
platform::FileStat localFileStat(const platform::Services& services, const std::string& path);

// True when a file, hidden or not, or a link stands at path: what a copy there would replace.
// Throws platform::Failure when that cannot be told (a drive that is not ready, a link on the way).
bool localFileExists(const platform::Services& services, const std::string& path);

// True when at least one of names occurs anywhere inside text, regardless of case. A substring
// test, not a comparison of whole names: a listed "log" clashes with "C:\dir\catalog.txt".
bool nameClash(const std::vector<std::string>& names, const std::string& text);

} // namespace window

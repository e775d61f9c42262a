#pragma once

#include <string>

namespace platform {

class DriveMap;

// Whether the two files (Windows paths, see DriveMap) hold the same bytes. Reads them in large
// blocks side by side and stops at the first difference. Throws Failure when either cannot be read.
bool sameContents(const DriveMap& drives, const std::string& windowsPathA, const std::string& windowsPathB);

} // namespace platform

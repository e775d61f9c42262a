#pragma once

#include <cstdint>
#include <string>

namespace platform {

class DriveMap;

// Sets the modification time of the file at windowsPath (see DriveMap), to the nanosecond; used to
// give a copy its source's time. Throws Failure.
void setModifiedTime(const DriveMap& drives, const std::string& windowsPath, std::int64_t seconds,
                     std::int64_t nanoseconds);

} // namespace platform

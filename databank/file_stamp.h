#pragma once

#include <string>

#include "platform/file_system.h"

namespace databank {

// What the caches compare to notice that a databank file changed. Two stamps are equal only when
// the file is the same file (device, inode) with the same length, modification and change times,
// each to the nanosecond.
struct FileStamp
{
    platform::FileStat stat;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

} // namespace databank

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

// A stamp as it was taken. File times advance in coarse steps, so two versions of a file written
// within one step, with one length, carry the same stamp. A stamp taken while its times were that
// recent is not settled: what was learnt of the file under it may belong to an earlier version than
// a later look-up with the same stamp sees, so it must never answer one.
struct TakenStamp
{
    FileStamp stamp;
    bool settled = false;
};

// The stamp of the file that stat describes, taken now.
TakenStamp takeStamp(platform::FileSystem& files, const platform::FileStat& stat);

} // namespace databank

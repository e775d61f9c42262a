/*
 * Copies a host stat record's length, modification and change times to the nanosecond, inode and
 * device into a FileStat.
 */
#include "platform/host_file_stat.h"

namespace platform {

FileStat fileStatOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_size),
            status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec,
            status.st_ino,
            status.st_dev};
}

} // namespace platform

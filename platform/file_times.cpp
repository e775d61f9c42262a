/*
 * Sets a file's modification time with utimensat, once DriveMap has turned the Windows path into a
 * host path; failures come back as Failure built from errno.
 */
#include "platform/file_times.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/drive_map.h"
#include "platform/failure.h"

namespace platform {

void setModifiedTime(const DriveMap& drives, const std::string& windowsPath, std::int64_t seconds,
                     std::int64_t nanoseconds)
{
    const std::string host = drives.toHost(windowsPath);
    // UTIME_OMIT keeps the access time in the first entry as it is, so only the second entry, the
    // modification time, changes.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0)
        throw failureFromErrno(errno, "set the modification time of", windowsPath);
}

} // namespace platform

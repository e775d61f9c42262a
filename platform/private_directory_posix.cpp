#include "platform/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/host_calls_posix.h"

namespace platform {

void makePrivateDirectory(const std::string& hostPath)
{
    if (::mkdir(hostPath.c_str(), 0700) != 0 && errno != EEXIST)
        throw failureFromErrno(errno, "create the directory", hostPath);
    const int directory = retryOnInterrupt(
        [&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (directory < 0)
        throw failureFromErrno(errno, "open the directory", hostPath);
    struct stat status
    {
    };
    int error = 0;
    if (::fstat(directory, &status) != 0 || (status.st_uid == ::geteuid() && ::fchmod(directory, 0700) != 0))
        error = errno;
    ::close(directory);
    if (error != 0)
        throw failureFromErrno(error, "make private the directory", hostPath);
    if (status.st_uid != ::geteuid())
        throw Failure(FailureKind::AccessDenied, "The directory " + hostPath + " belongs to another user");
}

} // namespace platform

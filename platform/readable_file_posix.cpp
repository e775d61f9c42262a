#include "platform/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/host_calls_posix.h"

namespace platform {

std::optional<FileStat> readableFileStat(const std::string& hostPath)
{
    const Descriptor file(retryOnInterrupt(
        [&] { return ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    struct stat status;
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return fileStatOf(status);
}

} // namespace platform

/*
 * Implements the POSIX helpers: the owning Descriptor, a rename that never replaces its target,
 * and the conversion of a stat record into FileStat.
 */
#include "platform/host_calls_posix.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

Descriptor::Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Swapping hands this object's old descriptor to other, whose destructor then closes it.
    std::swap(m_fd, other.m_fd);
    return *this;
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Descriptor::release()
{
    return std::exchange(m_fd, -1);
}

// File systems without RENAME_NOREPLACE get a hard link and an unlink instead, which fails on an
// existing target just the same.
int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to)
{
    if (syscall(SYS_renameat2, fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS means renameat2 or its flag is not available here; any other error belongs
    // to the rename itself.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(fromDirectory, from, toDirectory, to, 0) != 0)
        return -1;
    // The target link stands but the source could not go. The link is taken back so the entry
    // keeps only its old name, and errno is saved first so that this cleanup cannot overwrite the
    // error the caller sees.
    if (::unlinkat(fromDirectory, from, 0) != 0) {
        const int error = errno;
        ::unlinkat(toDirectory, to, 0);
        errno = error;
        return -1;
    }
    return 0;
}

FileStat fileStatOf(const struct stat& status)
{
    // Only the permission bits of st_mode are kept, so the file type is not part of the mode.
    return {static_cast<std::uint64_t>(status.st_size),
            status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec,
            status.st_ino,
            status.st_dev,
            static_cast<std::uint32_t>(status.st_mode & 0777)};
}

} // namespace platform

/*
 * Moves, copies and deletes files on a POSIX host for HostFileSystem. Each method first maps the
 * Windows paths to host paths through DriveMap, then calls the system and turns errno into
 * Failure. A rename never replaces its target and a replace is made durable with an fsync of the
 * directory. A copy runs inside the kernel and refuses to copy a file onto itself.
 */
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/system_call.h"

namespace platform {

namespace {

// A descriptor owned only within this file, closed when the object goes; -1 means none.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }

  private:
    int m_fd;
};

std::string directoryOf(const std::string& hostPath)
{
    const std::size_t slash = hostPath.rfind('/');
    // The part before the last slash: "/a/b" gives "/a", and "/b", whose slash is at 0, gives "/".
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Renames without ever replacing the target. File systems without RENAME_NOREPLACE get a hard link
// and an unlink instead, which fails on an existing target just the same.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // This is the same fallback as the one in host_calls_posix.cpp, done on whole paths.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    // The source could not be removed, so the new link is taken back with errno kept, as in
    // host_calls_posix.cpp.
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return -1;
    }
    return 0;
}

void syncDirectory(const std::string& hostDirectory, const std::string& path)
{
    // The directory itself is opened, read-only, so that fsync can make its entries, and so the
    // rename, durable.
    const Descriptor directory(
        retryOnInterrupt([&] { return ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // A failed open and a failed fsync both leave errno set, so one throw covers both.
    if (directory.get() < 0 || retryOnInterrupt([&] { return ::fsync(directory.get()); }) != 0)
        throw failureFromErrno(errno, "make the change durable for", path);
}

// Copies the rest of in to out inside the kernel. copy_file_range shares extents where the file
// system can; where it cannot (another file system, an old kernel) sendfile goes on from the same
// offsets.
void copyContents(int in, int out, const std::string& to)
{
    // Each call moves at most 1 GiB; the loop ends when a call returns 0 at the end of the source.
    constexpr std::size_t chunk = 1 << 30;
    bool useCopyRange = true;
    for (;;) {
        ssize_t count = 0;
        if (useCopyRange) {
            // With null offsets both calls use and advance the descriptors' file positions, so
            // sendfile goes on where copy_file_range stopped.
            count = retryOnInterrupt([&] { return ::copy_file_range(in, nullptr, out, nullptr, chunk, 0); });
            // These errors mean copy_file_range cannot serve this pair of files: the loop switches
            // to sendfile and repeats the step.
            if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useCopyRange = false;
                continue;
            }
        } else {
            count = retryOnInterrupt([&] { return ::sendfile(out, in, nullptr, chunk); });
        }
        if (count < 0)
            throw failureFromErrno(errno, "write", to);
        if (count == 0)
            return;
    }
}

} // namespace

void HostFileSystem::rename(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    std::string hostTo = m_drives.toHost(to);
    // The same host path for both names means the new name differs from the source only in case.
    if (hostTo == hostFrom) {
        // The lookup regardless of case found the source itself: the new name differs only in case and
        // the entry takes the case given.
        const std::string full = m_drives.absolute(to);
        // The new host name is the source's host directory plus the last component of to, in the
        // case given: "C:\Dir\README.TXT" gives ".../readme-dir/README.TXT" when the source sits
        // in ".../readme-dir".
        hostTo = directoryOf(hostFrom) + "/" + full.substr(full.rfind('\\') + 1);
    }
    if (renameNoReplace(hostFrom, hostTo) != 0)
        throw failureFromErrno(errno, "rename " + from + " to", to);
}

void HostFileSystem::replace(const std::string& from, const std::string& to)
{
    const std::string hostTo = m_drives.toHost(to);
    // Unlike rename, this call replaces an existing target in one step.
    if (::rename(m_drives.toHost(from).c_str(), hostTo.c_str()) != 0)
        throw failureFromErrno(errno, "replace " + to + " by", from);
    // After the replace, the target's directory is synced so the change survives a crash.
    syncDirectory(directoryOf(hostTo), to);
}

void HostFileSystem::copy(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    const std::string hostTo = m_drives.toHost(to);
    // The source is opened before anything is created, so a missing source fails without touching
    // the target.
    const Descriptor in(retryOnInterrupt([&] { return ::open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (in.get() < 0)
        throw failureFromErrno(errno, "open", from);
    struct stat source
    {
    };
    if (::fstat(in.get(), &source) != 0)
        throw failureFromErrno(errno, "read the attributes of", from);
    if (S_ISDIR(source.st_mode))
        throw failureFromErrno(EISDIR, "copy", from);
    // Truncating the target would empty the source when both are one file.
    struct stat target
    {
    };
    // A missing target fails stat, and the copy goes on. stat follows links, so a link to the
    // source is also refused.
    if (::stat(hostTo.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
        target.st_ino == source.st_ino)
        throw Failure(FailureKind::AccessDenied, "Cannot copy " + from + " onto itself");
    // The target is created or emptied with mode 0666, which the process umask narrows.
    const Descriptor out(retryOnInterrupt(
        [&] { return ::open(hostTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
    if (out.get() < 0)
        throw failureFromErrno(errno, "create", to);
    // An error while copying leaves the target partly written.
    copyContents(in.get(), out.get(), to);
}

void HostFileSystem::remove(const std::string& path)
{
    // unlink removes only non-directories.
    if (::unlink(m_drives.toHost(path).c_str()) != 0)
        throw failureFromErrno(errno, "delete", path);
}

int HostFileSystem::removeMatching(const std::string& pattern)
{
    // An empty match list fails with NotFound and ENOENT before anything is deleted.
    const std::vector<std::string> names = listFiles(pattern);
    if (names.empty())
        throw Failure(FailureKind::NotFound, "No file matches " + pattern, ENOENT);
    const std::string full = m_drives.absolute(pattern);
    // The host directory is the pattern's fully qualified form cut after its last backslash:
    // "C:\a\*.tmp" gives the host form of "C:\a\".
    const std::string hostDirectory = m_drives.toHost(full.substr(0, full.rfind('\\') + 1));
    for (const std::string& name : names) {
        // The first failed delete throws. Files deleted before it stay deleted.
        if (::unlink((hostDirectory + "/" + name).c_str()) != 0)
            throw failureFromErrno(errno, "delete", full.substr(0, full.rfind('\\') + 1) + name);
    }
    // The count returned is the number of files deleted.
    return static_cast<int>(names.size());
}

} // namespace platform

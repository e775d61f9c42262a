/*
 * Enforces the private directory rules on POSIX with owners and mode bits. makePrivateDirectory
 * creates a directory with 0700, or reopens the one standing there without following a link, and
 * sets 0700 again when this user owns it. refuseSharedDirectory judges the directory's stat
 * through sharedWrite, and takePrivateDirectory runs that check before clearing the group and
 * other bits. The look at the owner and the change of mode both go through one open descriptor
 * (fstat, fchmod), so the path cannot be swapped between them.
 */
#include "platform/private_directory.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/host_calls_posix.h"

namespace platform {

namespace {

std::string modeText(mode_t mode)
{
    char text[8];
    // Only the permission and special bits are shown: mode 040755 gives "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What lets another user write in a directory of this status, or the empty text.
std::string sharedWrite(const struct stat& status)
{
    const uid_t user = ::geteuid();
    // A directory owned by root is accepted, since root may write anywhere anyway.
    if (status.st_uid != user && status.st_uid != 0)
        return "belongs to another user (user id " + std::to_string(status.st_uid) + ")";
    if ((status.st_mode & S_IWOTH) != 0)
        return "may be written by every user (mode " + modeText(status.st_mode) + ")";
    // Group write is accepted only when the group is this process's effective group.
    if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != ::getegid())
        return "may be written by the users of its group (mode " + modeText(status.st_mode) + ")";
    return {};
}

} // namespace

void makePrivateDirectory(const std::string& hostPath)
{
    // On EEXIST the code goes on to check what stands there.
    if (::mkdir(hostPath.c_str(), 0700) != 0 && errno != EEXIST)
        throw failureFromErrno(errno, "create the directory", hostPath);
    // O_NOFOLLOW makes the open fail on a link, and O_DIRECTORY makes it fail on anything but a
    // directory.
    const int directory = retryOnInterrupt(
        [&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (directory < 0)
        throw failureFromErrno(errno, "open the directory", hostPath);
    struct stat status
    {
    };
    int error = 0;
    // The mode is changed only on this user's own directory, and errno is saved before close so
    // the close cannot overwrite it.
    if (::fstat(directory, &status) != 0 || (status.st_uid == ::geteuid() && ::fchmod(directory, 0700) != 0))
        error = errno;
    ::close(directory);
    if (error != 0)
        throw failureFromErrno(error, "make private the directory", hostPath);
    // A directory of another user is refused after the descriptor is closed, and its mode is never
    // touched.
    if (status.st_uid != ::geteuid())
        throw Failure(FailureKind::AccessDenied, "The directory " + hostPath + " belongs to another user");
}

void refuseSharedDirectory(const std::string& hostPath, const std::string& what)
{
    struct stat status
    {
    };
    // stat follows links, and any failure, a missing directory included, passes silently.
    if (::stat(hostPath.c_str(), &status) != 0)
        return;
    const std::string shared = sharedWrite(status);
    if (!shared.empty())
        throw Failure(FailureKind::AccessDenied,
                      what + " " + hostPath + " " + shared +
                          ": another user could plant files there or hold the engine's lock. MOXDESK "
                          "keeps its files only where no other user may write; make it yours alone "
                          "(chmod 700 " +
                          hostPath + ") or name another");
}

void takePrivateDirectory(const std::string& hostPath, const std::string& what)
{
    refuseSharedDirectory(hostPath, what);
    // No O_NOFOLLOW here, so links are followed as refuseSharedDirectory followed them; a failing
    // open is silently passed over.
    const int directory =
        retryOnInterrupt([&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (directory < 0)
        return;
    struct stat status
    {
    };
    int error = 0;
    // 07700 keeps the owner and special bits: 0755 becomes 0700 and 02775 becomes 02700. The mode
    // is changed only when some group or other bit is set.
    if (::fstat(directory, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0 &&
        ::fchmod(directory, status.st_mode & 07700) != 0)
        error = errno;
    ::close(directory);
    if (error != 0)
        throw failureFromErrno(error, "make private the directory", hostPath);
}

} // namespace platform

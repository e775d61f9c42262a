/*
 * Decides whether a file named by a host path may be read: it must be a regular file no larger
 * than maxLength, owned by the effective user and not writable by group or others.
 * lookAtHandedFile checks the path with stat, then opens it and checks the open descriptor again
 * with fstat. The answer therefore holds for the file actually opened.
 */
#include "platform/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_calls_posix.h"

namespace platform {

namespace {

// Checks run in a fixed order and the first failure is reported, so a group-writable directory
// comes back as NotRegularFile.
HandedFileProblem problemOf(const struct stat& status, std::uint64_t maxLength)
{
    if (!S_ISREG(status.st_mode))
        return HandedFileProblem::NotRegularFile;
    if (static_cast<std::uint64_t>(status.st_size) > maxLength)
        return HandedFileProblem::TooLarge;
    if (status.st_uid != ::geteuid())
        return HandedFileProblem::NotOwnedByUser;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return HandedFileProblem::WritableByOthers;
    return HandedFileProblem::None;
}

} // namespace

HandedFileLook lookAtHandedFile(const std::string& hostPath, std::uint64_t maxLength)
{
    struct stat status;
    if (::stat(hostPath.c_str(), &status) != 0)
        return {HandedFileProblem::Unreadable, {}};
    if (const HandedFileProblem problem = problemOf(status, maxLength); problem != HandedFileProblem::None)
        return {problem, {}};
    // Opened to learn that it may be read, and looked at again: it may have been swapped meanwhile.
    const Descriptor file(retryOnInterrupt(
        [&] { return ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    // A failed open or fstat reports Unreadable, the same as a failed stat above.
    if (!file.valid() || ::fstat(file.get(), &status) != 0)
        return {HandedFileProblem::Unreadable, {}};
    if (const HandedFileProblem problem = problemOf(status, maxLength); problem != HandedFileProblem::None)
        return {problem, {}};
    return {HandedFileProblem::None, fileStatOf(status)};
}

} // namespace platform

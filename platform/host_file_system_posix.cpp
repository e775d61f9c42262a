#include "platform/host_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "basics/windows_path.h"
#include "platform/clock.h"
#include "platform/confined_tree.h"
#include "platform/directory_reader_posix.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/host_calls_posix.h"
#include "platform/host_file.h"

namespace platform {

namespace {

std::string directoryOf(const std::string& hostPath)
{
    return std::filesystem::path(hostPath).parent_path().string();
}

void syncDirectory(const std::string& hostDirectory, const std::string& path)
{
    const Descriptor directory(
        retryOnInterrupt([&] { return ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.get() < 0 || retryOnInterrupt([&] { return ::fsync(directory.get()); }) != 0)
        throw failureFromErrno(errno, "make the change durable for", path);
}

// Copies the rest of in to out inside the kernel. copy_file_range shares extents where the file
// system can; where it cannot (another file system, an old kernel) sendfile goes on from the same
// offsets.
void copyContents(int in, int out, const std::string& to)
{
    constexpr std::size_t chunk = 1 << 30;
    bool useCopyRange = true;
    for (;;) {
        ssize_t count = 0;
        if (useCopyRange) {
            count = retryOnInterrupt([&] { return ::copy_file_range(in, nullptr, out, nullptr, chunk, 0); });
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

// Opens a host file for reading; path names it in a failure.
Descriptor openForReading(const std::string& hostPath, const std::string& path)
{
    Descriptor file(retryOnInterrupt([&] { return ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (file.get() < 0)
        throw failureFromErrno(errno, "open", path);
    return file;
}

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t nanosecondsOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    return seconds * nanosecondsPerSecond + nanoseconds;
}

// File times are taken from the kernel's coarse clock, which advances once per tick: a change made a
// moment after another may get the very same time. Twice the tick, and never less than 10 ms, leaves
// room for a tick that comes late.
std::int64_t tickWindow()
{
    static const std::int64_t window = [] {
        timespec resolution{};
        clock_getres(CLOCK_REALTIME_COARSE, &resolution);
        return std::max<std::int64_t>(2 * nanosecondsOf(resolution.tv_sec, resolution.tv_nsec), 10'000'000);
    }();
    return window;
}

} // namespace

std::optional<std::string> listedFileName(const std::string& hostPath)
{
    struct stat status
    {
    };
    std::string found = std::filesystem::path(hostPath).filename().string();
    if (::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || basics::isHiddenName(found))
        return std::nullopt;
    return found;
}

std::vector<std::string> listedFileNames(const std::string& hostDirectory, const std::string& namePattern,
                                         const std::string& shown)
{
    DirectoryReader reader(hostDirectory);
    if (reader.openError() != 0 && reader.openError() != ENOENT && reader.openError() != ENOTDIR)
        throw failureFromErrno(reader.openError(), "list", shown);
    std::vector<std::string> names;
    while (const dirent* entry = reader.next()) {
        // The pattern first: telling an entry's type may take a look at it.
        if (!basics::isHiddenName(entry->d_name) && basics::matchesPattern(entry->d_name, namePattern) &&
            reader.entryIs(*entry, S_IFREG))
            names.emplace_back(entry->d_name);
    }
    return names;
}

HostFileSystem::HostFileSystem(DriveMap& drives, const Clock& clock) : m_drives(drives), m_clock(clock) {}

std::vector<std::string> HostFileSystem::listDirectories(const std::string& directory)
{
    DirectoryReader reader(m_drives.toHost(directory));
    if (reader.openError() != 0 && reader.openError() != ENOENT && reader.openError() != ENOTDIR)
        throw failureFromErrno(reader.openError(), "list", directory);
    std::vector<std::string> names;
    while (const dirent* entry = reader.next()) {
        if (!basics::isHiddenName(entry->d_name) && reader.entryIs(*entry, S_IFDIR))
            names.emplace_back(entry->d_name);
    }
    return names;
}

// The entry's own type tells files from directories without a look, but their lengths and times
// need one each; a link is looked at through, as the other listings take it.
std::vector<DirectoryEntry> HostFileSystem::listEntries(const std::string& directory)
{
    const std::string host = m_drives.toHost(directory);
    DirectoryReader reader(host);
    if (reader.openError() != 0 && reader.openError() != ENOENT && reader.openError() != ENOTDIR)
        throw failureFromErrno(reader.openError(), "list", directory);
    std::vector<DirectoryEntry> entries;
    const basics::HostPath folder(host);
    while (const dirent* entry = reader.next()) {
        if (basics::isHiddenName(entry->d_name))
            continue;
        struct stat status
        {
        };
        if (::stat((folder / entry->d_name).text().c_str(), &status) != 0)
            continue;
        const bool isDirectory = S_ISDIR(status.st_mode);
        if (!isDirectory && !S_ISREG(status.st_mode))
            continue;
        entries.push_back({entry->d_name, isDirectory,
                           isDirectory ? 0 : static_cast<std::uint64_t>(status.st_size),
                           static_cast<std::int64_t>(status.st_mtim.tv_sec)});
    }
    return entries;
}

bool HostFileSystem::isDirectory(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(m_drives.toHost(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

FileStat HostFileSystem::stat(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(m_drives.toHost(path).c_str(), &status) != 0)
        throw failureFromErrno(errno, "read the attributes of", path);
    return fileStatOf(status);
}

// The listing of a name without wildcards (listFiles) and the metadata from one stat() of it.
std::optional<FileStat> HostFileSystem::ordinaryFileStat(const std::string& path)
{
    if (basics::hasWildcards(path)) {
        if (!exists(path))
            return std::nullopt;
        // Removed since the listing: no file stands there now.
        return absentIfNotFound([&] { return stat(path); });
    }
    const std::string host = m_drives.toHost(path); // a drive's root is a directory, no file
    struct stat status
    {
    };
    if (::stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        basics::isHiddenName(basics::HostPath(host).name()))
        return std::nullopt;
    return fileStatOf(status);
}

bool HostFileSystem::timesSettled(const FileStat& stat)
{
    // Times without any fraction come from a file system that keeps whole seconds (two on some).
    const bool wholeSeconds = stat.modifiedNanoseconds == 0 && stat.changedNanoseconds == 0;
    const std::int64_t window = wholeSeconds ? 2 * nanosecondsPerSecond : tickWindow();
    // The change time moves with every change of content and with every change of the modification
    // time, so it is the later of the two unless a program sets the modification time ahead.
    const std::int64_t latest = std::max(nanosecondsOf(stat.modifiedSeconds, stat.modifiedNanoseconds),
                                         nanosecondsOf(stat.changedSeconds, stat.changedNanoseconds));
    return latest + window < m_clock.nanosecondsSinceEpoch();
}

std::unique_ptr<File> HostFileSystem::open(const std::string& path, OpenMode mode)
{
    return HostFile::open(m_drives.toHost(path), path, mode, m_numbers.acquire());
}

void HostFileSystem::createDirectory(const std::string& path)
{
    // Every directory the programs make holds their own files: only their user may enter it,
    // whatever the umask.
    const std::string hostPath = m_drives.toHost(path);
    if (::mkdir(hostPath.c_str(), 0700) != 0 || ::chmod(hostPath.c_str(), 0700) != 0)
        throw failureFromErrno(errno, "create the directory", path);
}

void HostFileSystem::rename(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    std::string hostTo = m_drives.toHost(to);
    if (hostTo == hostFrom) {
        // The lookup regardless of case found the source itself: the new name differs only in case and
        // the entry takes the case given.
        hostTo = (std::filesystem::path(directoryOf(hostFrom)) /
                  basics::WindowsPath(m_drives.absolute(to)).fileName())
                     .string();
    }
    if (renameNoReplace(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str()) != 0)
        throw failureFromErrno(errno, "rename " + from + " to", to);
}

void HostFileSystem::replace(const std::string& from, const std::string& to)
{
    const std::string hostTo = m_drives.toHost(to);
    if (::rename(m_drives.toHost(from).c_str(), hostTo.c_str()) != 0)
        throw failureFromErrno(errno, "replace " + to + " by", from);
    syncDirectory(directoryOf(hostTo), to);
}

void HostFileSystem::copy(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    const std::string hostTo = m_drives.toHost(to);
    const Descriptor in = openForReading(hostFrom, from);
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
    if (::stat(hostTo.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
        target.st_ino == source.st_ino)
        throw Failure(FailureKind::AccessDenied, "Cannot copy " + from + " onto itself");
    const Descriptor out(retryOnInterrupt(
        [&] { return ::open(hostTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
    if (out.get() < 0)
        throw failureFromErrno(errno, "create", to);
    copyContents(in.get(), out.get(), to);
}

void HostFileSystem::remove(const std::string& path)
{
    if (::unlink(m_drives.toHost(path).c_str()) != 0)
        throw failureFromErrno(errno, "delete", path);
}

int HostFileSystem::removeMatching(const std::string& pattern)
{
    const std::vector<std::string> names = listFiles(pattern);
    if (names.empty())
        throw Failure(FailureKind::NotFound, "No file matches " + pattern, ENOENT);
    const std::string directory = directoryAndName(m_drives.absolute(pattern)).first;
    const std::string hostDirectory = m_drives.toHost(directory);
    for (const std::string& name : names) {
        if (::unlink((basics::HostPath(hostDirectory) / name).text().c_str()) != 0)
            throw failureFromErrno(errno, "delete", directory + name);
    }
    return static_cast<int>(names.size());
}

std::unique_ptr<ConfinedTree> HostFileSystem::openTree(const std::string& hostDirectory,
                                                       const std::string& shownRoot, LinksOnTheWay links,
                                                       TreeResolution resolution)
{
    return openHostTree(hostDirectory, shownRoot, resolution, links);
}

} // namespace platform

#include "platform/host_file_system.h"

#include <algorithm>
#include <utility>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "basics/windows_path.h"
#include "platform/clock.h"
#include "platform/confined_tree.h"
#include "platform/drive_map.h"
#include "platform/host_calls_windows.h"
#include "platform/host_file.h"

namespace platform {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
// The file system stamps times from the system's timer, which advances in ticks of about 16 ms:
// two of them leave room for a tick that comes late.
constexpr std::int64_t tickWindow = 40'000'000;
constexpr double replaceWaitSeconds = 2.0;

std::string nameOf(const std::string& hostPath)
{
    return hostPath.substr(hostPath.find_last_of("/\\") + 1);
}

std::string directoryOf(const std::string& hostPath)
{
    return hostPath.substr(0, hostPath.find_last_of("/\\"));
}

// What a host entry is, following links; false when it cannot be examined.
bool examine(const std::string& hostPath, FileStat& stat, DWORD& attributes)
{
    const Handle entry = openForAttributes(hostPath, true);
    return entry.valid() && statOfHandle(entry.get(), stat, attributes);
}

bool isDirectoryAttribute(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The attributes of a listed entry, those of the link's target for a link.
DWORD listedAttributes(const std::string& hostDirectory, const WIN32_FIND_DATAW& entry)
{
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return entry.dwFileAttributes;
    FileStat ignored;
    DWORD attributes = 0;
    return examine((basics::HostPath(hostDirectory) / utf8Text(entry.cFileName)).text(), ignored, attributes)
               ? attributes
               : INVALID_FILE_ATTRIBUTES;
}

// Whether a search failed because its directory is a file: some systems call that a bad name.
bool searchedInAFile(DWORD error, const std::string& hostDirectory)
{
    if (error == ERROR_DIRECTORY)
        return true;
    if (error != ERROR_INVALID_NAME)
        return false;
    const DWORD attributes = GetFileAttributesW(hostWidePath(hostDirectory).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !isDirectoryAttribute(attributes);
}

// Lists a host directory through visit(name, attributes); a directory that is missing, or a file,
// lists empty.
void listEachEntry(const std::string& hostDirectory, const std::string& shown,
                   const std::function<void(const std::string&, DWORD)>& visit)
{
    const DWORD error = forEachEntry(hostDirectory, [&](const WIN32_FIND_DATAW& entry) {
        const DWORD attributes = listedAttributes(hostDirectory, entry);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            visit(utf8Text(entry.cFileName), attributes);
    });
    if (error != ERROR_SUCCESS && error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
        !searchedInAFile(error, hostDirectory))
        throw failureFromWindowsError(error, "list", shown);
}

Handle openShared(const std::string& hostPath, DWORD access, DWORD disposition)
{
    return Handle(CreateFileW(hostWidePath(hostPath).c_str(), access, shareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

std::optional<std::string> listedFileName(const std::string& hostPath)
{
    // The entry's own listing gives its name in the case it has on disk.
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(hostWidePath(hostPath).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FindClose(search);
    std::string found = utf8Text(entry.cFileName);
    const DWORD attributes = listedAttributes(directoryOf(hostPath), entry);
    if (attributes == INVALID_FILE_ATTRIBUTES || isDirectoryAttribute(attributes) ||
        isHiddenEntry(found, attributes))
        return std::nullopt;
    return found;
}

std::vector<std::string> listedFileNames(const std::string& hostDirectory, const std::string& namePattern,
                                         const std::string& shown)
{
    std::vector<std::string> names;
    listEachEntry(hostDirectory, shown, [&](const std::string& entry, DWORD attributes) {
        if (!isHiddenEntry(entry, attributes) && !isDirectoryAttribute(attributes) &&
            basics::matchesPattern(entry, namePattern))
            names.push_back(entry);
    });
    return names;
}

HostFileSystem::HostFileSystem(DriveMap& drives, const Clock& clock) : m_drives(drives), m_clock(clock) {}

std::vector<std::string> HostFileSystem::listDirectories(const std::string& directory)
{
    std::vector<std::string> names;
    listEachEntry(m_drives.toHost(directory), directory, [&](const std::string& entry, DWORD attributes) {
        if (!isHiddenEntry(entry, attributes) && isDirectoryAttribute(attributes))
            names.push_back(entry);
    });
    return names;
}

// The search gives each entry's length and time with its name; a link is looked at through, as the
// other listings take it.
std::vector<DirectoryEntry> HostFileSystem::listEntries(const std::string& directory)
{
    const std::string host = m_drives.toHost(directory);
    std::vector<DirectoryEntry> entries;
    const DWORD error = forEachEntry(host, [&](const WIN32_FIND_DATAW& found) {
        const std::string name = utf8Text(found.cFileName);
        FileStat stat;
        DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if (!examine((basics::HostPath(host) / name).text(), stat, attributes))
                return;
        } else {
            constexpr std::int64_t perSecond = 1'000'000'000;
            stat.length = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            stat.modifiedSeconds =
                nanosecondsOfFileTime(
                    (static_cast<std::int64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                    found.ftLastWriteTime.dwLowDateTime) /
                perSecond;
        }
        if (isHiddenEntry(name, attributes))
            return;
        const bool isDirectory = isDirectoryAttribute(attributes);
        entries.push_back({name, isDirectory, isDirectory ? 0 : stat.length, stat.modifiedSeconds});
    });
    if (error != ERROR_SUCCESS && error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
        !searchedInAFile(error, host))
        throw failureFromWindowsError(error, "list", directory);
    return entries;
}

bool HostFileSystem::isDirectory(const std::string& path)
{
    FileStat stat;
    DWORD attributes = 0;
    return examine(m_drives.toHost(path), stat, attributes) && isDirectoryAttribute(attributes);
}

FileStat HostFileSystem::stat(const std::string& path)
{
    FileStat stat;
    DWORD attributes = 0;
    if (!examine(m_drives.toHost(path), stat, attributes))
        throw lastFailure("read the attributes of", path);
    return stat;
}

std::optional<FileStat> HostFileSystem::ordinaryFileStat(const std::string& path)
{
    if (basics::hasWildcards(path)) {
        if (!exists(path))
            return std::nullopt;
        // Removed since the listing: no file stands there now.
        return absentIfNotFound([&] { return stat(path); });
    }
    const std::string host = m_drives.toHost(path);
    FileStat stat;
    DWORD attributes = 0;
    if (!examine(host, stat, attributes) || isDirectoryAttribute(attributes) ||
        isHiddenEntry(nameOf(host), attributes))
        return std::nullopt;
    return stat;
}

bool HostFileSystem::timesSettled(const FileStat& stat)
{
    // Times in whole seconds come from a file system that keeps no finer ones (two on FAT).
    const bool wholeSeconds = stat.modifiedNanoseconds == 0 && stat.changedNanoseconds == 0;
    const std::int64_t window = wholeSeconds ? 2 * nanosecondsPerSecond : tickWindow;
    const std::int64_t latest =
        std::max(stat.modifiedSeconds * nanosecondsPerSecond + stat.modifiedNanoseconds,
                 stat.changedSeconds * nanosecondsPerSecond + stat.changedNanoseconds);
    return latest + window < m_clock.nanosecondsSinceEpoch();
}

std::unique_ptr<File> HostFileSystem::open(const std::string& path, OpenMode mode)
{
    return HostFile::open(m_drives.toHost(path), path, mode, m_numbers.acquire());
}

void HostFileSystem::createDirectory(const std::string& path)
{
    if (!CreateDirectoryW(hostWidePath(m_drives.toHost(path)).c_str(), nullptr))
        throw lastFailure("create the directory", path);
}

void HostFileSystem::rename(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    const std::string hostTo = m_drives.toHost(to);
    const std::wstring wideFrom = hostWidePath(hostFrom);
    if (basics::equalsIgnoringCase(hostTo, hostFrom)) {
        // The lookup regardless of case found the source itself: the new name differs only in case
        // and the entry takes the case given; the very same name is an existing target, as on POSIX.
        const std::string newName = basics::WindowsPath(m_drives.absolute(to)).fileName();
        const std::string hostNewName = (basics::HostPath(directoryOf(hostFrom)) / newName).text();
        if (hostNewName == hostFrom)
            throw failureFromWindowsError(ERROR_ALREADY_EXISTS, "rename " + from + " to", to);
        if (!renameCase(wideFrom, hostWidePath(hostNewName)))
            throw lastFailure("rename " + from + " to", to);
        return;
    }
    // Without MOVEFILE_REPLACE_EXISTING Windows refuses an existing target itself.
    if (!MoveFileExW(wideFrom.c_str(), hostWidePath(hostTo).c_str(), 0))
        throw lastFailure("rename " + from + " to", to);
}

// Windows refuses to replace a file that someone holds open, where POSIX lets the holder keep the
// old version. Readers hold a databank for a moment only, so the replace is tried again for a while.
void HostFileSystem::replace(const std::string& from, const std::string& to)
{
    const std::wstring hostFrom = hostWidePath(m_drives.toHost(from));
    const std::wstring hostTo = hostWidePath(m_drives.toHost(to));
    const double giveUp = m_clock.monotonicSeconds() + replaceWaitSeconds;
    // Write-through returns once the move is on disk, as the POSIX side syncs the directory.
    while (
        !MoveFileExW(hostFrom.c_str(), hostTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            m_clock.monotonicSeconds() > giveUp)
            throw failureFromWindowsError(error, "replace " + to + " by", from);
        Sleep(10);
    }
}

// The content alone, as the POSIX side copies it: the copy is a new file with times of its own.
void HostFileSystem::copy(const std::string& from, const std::string& to)
{
    const std::string hostFrom = m_drives.toHost(from);
    const std::string hostTo = m_drives.toHost(to);
    const Handle in = openShared(hostFrom, GENERIC_READ, OPEN_EXISTING);
    FileStat source;
    DWORD attributes = 0;
    if (!in.valid() || !statOfHandle(in.get(), source, attributes))
        throw lastFailure("open", from);
    if (isDirectoryAttribute(attributes))
        throw failureFromWindowsError(ERROR_ACCESS_DENIED, "copy", from);
    // Cutting the target would empty the source when both are one file.
    FileStat target;
    DWORD targetAttributes = 0;
    if (examine(hostTo, target, targetAttributes) && target.device == source.device &&
        target.inode == source.inode)
        throw Failure(FailureKind::AccessDenied, "Cannot copy " + from + " onto itself");
    const Handle out = openShared(hostTo, GENERIC_WRITE, OPEN_ALWAYS);
    if (!out.valid() || !SetEndOfFile(out.get()))
        throw lastFailure("create", to);
    std::string buffer(1 << 20, '\0');
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr))
            throw lastFailure("read", from);
        if (count == 0)
            return;
        DWORD written = 0;
        for (DWORD done = 0; done < count; done += written) {
            if (!WriteFile(out.get(), buffer.data() + done, count - done, &written, nullptr))
                throw lastFailure("write", to);
        }
    }
}

void HostFileSystem::remove(const std::string& path)
{
    if (!DeleteFileW(hostWidePath(m_drives.toHost(path)).c_str()))
        throw lastFailure("delete", path);
}

int HostFileSystem::removeMatching(const std::string& pattern)
{
    const std::vector<std::string> names = listFiles(pattern);
    if (names.empty())
        throw Failure(FailureKind::NotFound, "No file matches " + pattern, ERROR_FILE_NOT_FOUND);
    const std::string directory = directoryAndName(m_drives.absolute(pattern)).first;
    const std::string hostDirectory = m_drives.toHost(directory);
    for (const std::string& name : names) {
        if (!DeleteFileW(hostWidePath((basics::HostPath(hostDirectory) / name).text()).c_str()))
            throw lastFailure("delete", directory + name);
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

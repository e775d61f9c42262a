/*
 * Maps Windows-style paths onto the host through the prefix's drive entries, or the system's
 * drives when there is no prefix. absolutePath() checks a path, fills in its drive and that
 * drive's current directory, and normalizes it. toHost() joins that result onto the drive's root
 * and, when the exact path is missing, matches each component against the directory's entries
 * regardless of case. toWindows() works the other way, picking the drive whose canonical root is
 * the longest prefix of the canonical host path. Current directories are kept per upper-case
 * letter in m_currentDirectories, and every host query goes through m_lookups.
 */
#include "platform/drive_map.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "platform/failure.h"
#include "platform/path_lookups.h"
#include "platform/private_directory.h"

namespace platform {

namespace {

char upperDrive(char drive)
{
    // The cast to unsigned char keeps toupper defined for characters with the high bit set.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
}

std::string notReadyMessage(char drive, const std::string& path)
{
    return std::string("Drive ") + drive + ": is not ready: " + path;
}

// A host path and a name below it; a root ("/", "C:/") already ends with its separator.
std::string joinHost(const std::string& directory, const std::string& name)
{
    return (basics::HostPath(directory) / name).text();
}

// The canonical form of a host path, so that it compares with the drives' roots in their form. A path
// that does not exist (yet) takes the form of its nearest existing directory, the rest as given.
std::string resolvedHostPath(PathLookups& lookups, const std::string& path)
{
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    std::filesystem::path existing = normal;
    std::filesystem::path missing;
    for (;;) {
        if (std::string real = lookups.canonicalPath(existing.generic_string()); !real.empty())
            return missing.empty() ? real : joinHost(real, missing.generic_string());
        // The start of the path was reached with no canonical form found anywhere, so the
        // lexically normal path is returned unchanged.
        if (!existing.has_relative_path())
            return normal.generic_string();
        // Moves the last component onto the missing tail: for "/x/y/z" where only "/x" exists, the
        // tail grows to "z" and then "y/z", and the result is canonical("/x") joined with "y/z".
        missing = missing.empty() ? existing.filename() : existing.filename() / missing;
        existing = existing.parent_path();
    }
}

} // namespace

DriveMap::DriveMap(std::string prefixDirectory, PathLookups& lookups)
    : m_lookups(lookups), m_prefix(std::move(prefixDirectory))
{
    // Without a prefix the drives are the system's own, where it has any.
    if (m_prefix.empty() && hostpaths::systemDrives().empty())
        throw Failure(FailureKind::InvalidArgument, "The prefix directory is empty");
    // A relative prefix is made absolute against the working directory before its drives are
    // created and it is made private.
    if (!m_prefix.empty()) {
        if (!hostpaths::isAbsolute(m_prefix))
            m_prefix = joinHost(m_lookups.workingDirectory(), m_prefix);
        hostpaths::createDrives(m_lookups, m_prefix);
        takePrivateDirectory(m_prefix, "The prefix");
    }
    // The working directory may lie under no drive (toWindows throws NotFound), and the current
    // drive then stays C: with its root as the current directory.
    try {
        setCurrentDirectory(toWindows(m_lookups.workingDirectory()));
    } catch (const Failure&) {
        m_currentDrive = 'C';
    }
}

std::string DriveMap::defaultPrefix()
{
    return hostpaths::defaultPrefix();
}

std::vector<char> DriveMap::drives() const
{
    // The set removes duplicates and sorts the letters, so "c" and "C" from the host's list become
    // a single entry.
    std::set<char> letters;
    for (char drive :
         m_prefix.empty() ? hostpaths::systemDrives() : hostpaths::prefixDrives(m_lookups, m_prefix))
        letters.insert(upperDrive(drive));
    return {letters.begin(), letters.end()};
}

bool DriveMap::isReady(char drive) const
{
    // A non-letter is refused before any root is built or looked up.
    return std::isalpha(static_cast<unsigned char>(drive)) &&
           m_lookups.entryKind(hostRootPath(drive), true) == PathLookups::EntryKind::Directory;
}

std::string DriveMap::hostRoot(char drive) const
{
    if (!isReady(drive))
        throw Failure(FailureKind::NotReady,
                      notReadyMessage(upperDrive(drive), std::string(1, upperDrive(drive)) + ":\\"));
    return hostRootPath(drive);
}

std::string DriveMap::hostRootPath(char drive) const
{
    return m_prefix.empty() ? hostpaths::systemRoot(drive) : hostpaths::driveEntry(m_prefix, drive);
}

std::string DriveMap::absolute(const std::string& windowsPath) const
{
    return absolutePath(windowsPath).text();
}

basics::WindowsPath DriveMap::absolutePath(const std::string& windowsPath) const
{
    if (windowsPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The path is empty");
    const basics::WindowsPath path(windowsPath);
    // A colon in second place that WindowsPath does not take as a drive is refused rather than
    // read as part of a relative name.
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && !path.hasDrive())
        throw Failure(FailureKind::InvalidArgument, "Not a drive: " + windowsPath);
    for (const std::string& component : path.components()) {
        if (component.find_first_of(hostpaths::refusedInNames()) != std::string::npos)
            throw Failure(FailureKind::InvalidArgument, "Not a valid path: " + windowsPath);
    }
    // At a root ".." stays there, as on Windows.
    return currentPathOf(path.hasDrive() ? path.drive() : m_currentDrive).resolved(path).normalized();
}

std::string DriveMap::toHost(const std::string& windowsPath) const
{
    const basics::WindowsPath full = absolutePath(windowsPath);
    const char drive = full.drive();
    const std::string root = hostRootPath(drive);
    const std::vector<std::string>& parts = full.components();

    // Most paths name existing entries in their exact case: one stat settles them.
    std::string host = root;
    for (const std::string& part : parts)
        host = joinHost(host, part);
    using EntryKind = PathLookups::EntryKind;
    if (m_lookups.entryKind(host, true) != EntryKind::Missing)
        return host;
    // The root is checked only after the exact path misses, so a missing drive root ends in
    // NotReady instead of a path beneath it.
    if (m_lookups.entryKind(root, true) != EntryKind::Directory)
        throw Failure(FailureKind::NotReady, notReadyMessage(drive, windowsPath));

    host = root;
    // Once a component matches nothing, nothing below it can exist, so later parts are appended as
    // given without listing. For "C:\Docs\new\a.txt" where the host holds "docs": Docs becomes
    // docs, new misses, and a.txt is appended as given.
    bool parentExists = true;
    for (const std::string& part : parts) {
        std::string candidate = joinHost(host, part);
        // An exact-case hit costs one lookup; only a miss lists the parent's entries, and the
        // first case-insensitive match in listing order wins.
        if (parentExists && m_lookups.entryKind(candidate, false) == EntryKind::Missing) {
            const std::vector<std::string> names = m_lookups.entryNames(host);
            const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                return basics::equalsIgnoringCase(name, part);
            });
            if (match == names.end())
                parentExists = false;
            else
                candidate = joinHost(host, *match);
        }
        host = std::move(candidate);
    }
    return host;
}

std::string DriveMap::toWindows(const std::string& hostPath) const
{
    if (hostPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The host path is empty");
    const std::string absolute =
        hostpaths::isAbsolute(hostPath) ? hostPath : joinHost(m_lookups.workingDirectory(), hostPath);
    // Trailing separators are removed so that "/a/b/" and "/a/b" resolve to the same Windows path.
    const std::string path =
        basics::HostPath(resolvedHostPath(m_lookups, absolute)).withoutTrailingSeparators().text();

    char best = 0;
    std::size_t bestLength = 0;
    std::string bestRest;
    // Drives come in alphabetical order, so on equal roots the first letter wins and Z: (the whole
    // host) is taken only when no other drive holds the path. A root that ends with its separator
    // ("/", "C:/") holds every path that starts with it.
    for (char drive : drives()) {
        // Roots are compared in canonical form, as the path is; a root that does not resolve gives
        // an empty text and is skipped.
        const std::string root = m_lookups.canonicalPath(hostRootPath(drive));
        if (root.empty())
            continue;
        const bool holds = basics::HostPath(root).contains(basics::HostPath(path));
        // Only a strictly longer root replaces the best one. With C: at <prefix>/drive_c and Z: at
        // "/", the path <prefix>/drive_c/x is held by both, and C: wins as the longer root, giving
        // "C:\x".
        if (holds && (best == 0 || root.size() > bestLength)) {
            best = drive;
            bestLength = root.size();
            // The rest is empty when the path is the root itself.
            bestRest = path.size() > root.size() ? path.substr(root.size()) : std::string();
        }
    }
    if (best == 0)
        throw Failure(FailureKind::NotFound, "No drive holds " + hostPath);
    return (basics::WindowsPath::driveRoot(best) / bestRest).text();
}

std::string DriveMap::currentDirectory() const
{
    return currentDirectoryOf(m_currentDrive);
}

std::string DriveMap::currentDirectoryOf(char drive) const
{
    return currentPathOf(drive).text();
}

basics::WindowsPath DriveMap::currentPathOf(char drive) const
{
    // Upper-casing lets 'c' and 'C' share one entry; a drive that never had a directory set
    // answers with its root.
    drive = upperDrive(drive);
    const auto found = m_currentDirectories.find(drive);
    return found == m_currentDirectories.end() ? basics::WindowsPath::driveRoot(drive) : found->second;
}

void DriveMap::setCurrentDirectory(const std::string& windowsPath)
{
    const basics::WindowsPath full = absolutePath(windowsPath);
    // toHost throws NotReady for a drive whose root is missing, before the directory test is
    // reached.
    if (m_lookups.entryKind(toHost(full.text()), true) != PathLookups::EntryKind::Directory)
        throw Failure(FailureKind::NotFound, "Not a directory: " + windowsPath);
    // Both fields change only after every check has passed, so a failed call leaves the current
    // drive and directories as they were.
    m_currentDrive = full.drive();
    m_currentDirectories[full.drive()] = full;
}

void DriveMap::setCurrentDrive(char drive)
{
    if (!isReady(drive))
        throw Failure(FailureKind::NotReady,
                      notReadyMessage(upperDrive(drive), std::string(1, upperDrive(drive)) + ":"));
    m_currentDrive = upperDrive(drive);
}

} // namespace platform

#include "platform/drive_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "platform/directory_reader.h"
#include "platform/failure.h"
#include "platform/name_match.h"

namespace platform {

namespace {

char upperDrive(char drive)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
}

std::string notReadyMessage(char drive, const std::string& path)
{
    return std::string("Drive ") + drive + ": is not ready: " + path;
}

} // namespace

HostPathLookups& HostPathLookups::instance()
{
    static HostPathLookups lookups;
    return lookups;
}

PathLookups::EntryKind HostPathLookups::entryKind(const std::string& hostPath, bool followLinks)
{
    std::error_code error;
    const auto status = followLinks ? std::filesystem::status(hostPath, error)
                                    : std::filesystem::symlink_status(hostPath, error);
    if (error || !std::filesystem::exists(status))
        return EntryKind::Missing;
    return std::filesystem::is_directory(status) ? EntryKind::Directory : EntryKind::Other;
}

std::vector<std::string> HostPathLookups::entryNames(const std::string& hostDirectory)
{
    std::vector<std::string> names;
    DirectoryReader reader(hostDirectory);
    while (const dirent* entry = reader.next())
        names.emplace_back(entry->d_name);
    return names;
}

std::string HostPathLookups::canonicalPath(const std::string& hostPath)
{
    std::error_code error;
    std::string canonical = std::filesystem::canonical(hostPath, error).string();
    return error ? std::string() : canonical;
}

std::string HostPathLookups::workingDirectory()
{
    std::error_code error;
    std::string directory = std::filesystem::current_path(error).string();
    if (error)
        throw failureFromErrno(error.value(), "read the working directory", ".");
    return directory;
}

void HostPathLookups::createDirectories(const std::string& hostPath)
{
    std::error_code error;
    std::filesystem::create_directories(hostPath, error);
    if (error)
        throw failureFromErrno(error.value(), "create the directory", hostPath);
}

void HostPathLookups::createLink(const std::string& target, const std::string& link)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    if (error && error.value() != EEXIST)
        throw failureFromErrno(error.value(), "create the drive link", link);
}

DriveMap::DriveMap(std::string prefixDirectory, PathLookups& lookups)
    : m_lookups(lookups), m_prefix(std::move(prefixDirectory))
{
    if (m_prefix.empty())
        throw Failure(FailureKind::InvalidArgument, "The prefix directory is empty");
    if (m_prefix.front() != '/')
        m_prefix = m_lookups.workingDirectory() + "/" + m_prefix;
    const std::string devices = m_prefix + "/dosdevices";
    if (m_lookups.entryKind(devices, true) != PathLookups::EntryKind::Directory) {
        m_lookups.createDirectories(m_prefix + "/drive_c");
        m_lookups.createDirectories(devices);
        m_lookups.createLink(m_prefix + "/drive_c", devices + "/c:");
        m_lookups.createLink("/", devices + "/z:");
    }
    try {
        setCurrentDirectory(toWindows(m_lookups.workingDirectory()));
    } catch (const Failure&) {
        m_currentDrive = 'C';
    }
}

std::string DriveMap::defaultPrefix()
{
    const char* configured = std::getenv("MOXDESK_PREFIX");
    if (configured != nullptr && *configured != '\0')
        return configured;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::string(home) + "/.moxdesk";
}

std::vector<char> DriveMap::drives() const
{
    std::set<char> letters;
    for (const std::string& name : m_lookups.entryNames(m_prefix + "/dosdevices")) {
        if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
            letters.insert(upperDrive(name[0]));
    }
    return {letters.begin(), letters.end()};
}

bool DriveMap::isReady(char drive) const
{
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
    return m_prefix + "/dosdevices/" + static_cast<char>(std::tolower(static_cast<unsigned char>(drive))) +
           ":";
}

std::string DriveMap::absolute(const std::string& windowsPath) const
{
    return absolutePath(windowsPath).text();
}

WindowsPath DriveMap::absolutePath(const std::string& windowsPath) const
{
    if (windowsPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The path is empty");
    const WindowsPath path(windowsPath);
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && !path.hasDrive())
        throw Failure(FailureKind::InvalidArgument, "Not a drive: " + windowsPath);
    for (const std::string& component : path.components()) {
        if (component.find_first_of(std::string_view(":\0", 2)) != std::string::npos)
            throw Failure(FailureKind::InvalidArgument, "Not a valid path: " + windowsPath);
    }
    // At a root ".." stays there, as on Windows.
    return currentPathOf(path.hasDrive() ? path.drive() : m_currentDrive).resolved(path).normalized();
}

std::string DriveMap::toHost(const std::string& windowsPath) const
{
    const WindowsPath full = absolutePath(windowsPath);
    const char drive = full.drive();
    const std::string root = hostRootPath(drive);
    const std::vector<std::string>& parts = full.components();

    // Most paths name existing entries in their exact case: one stat settles them.
    std::string host = root;
    for (const std::string& part : parts)
        host += "/" + part;
    using EntryKind = PathLookups::EntryKind;
    if (m_lookups.entryKind(host, true) != EntryKind::Missing)
        return host;
    if (m_lookups.entryKind(root, true) != EntryKind::Directory)
        throw Failure(FailureKind::NotReady, notReadyMessage(drive, windowsPath));

    host = root;
    bool parentExists = true;
    for (const std::string& part : parts) {
        std::string candidate = host + "/" + part;
        if (parentExists && m_lookups.entryKind(candidate, false) == EntryKind::Missing) {
            const std::vector<std::string> names = m_lookups.entryNames(host);
            const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                return equalsIgnoringCase(name, part);
            });
            if (match == names.end())
                parentExists = false;
            else
                candidate = host + "/" + *match;
        }
        host = std::move(candidate);
    }
    return host;
}

std::string DriveMap::toWindows(const std::string& hostPath) const
{
    if (hostPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The host path is empty");
    std::string path = hostPath.front() == '/' ? hostPath : m_lookups.workingDirectory() + "/" + hostPath;
    if (std::string real = m_lookups.canonicalPath(path); !real.empty())
        path = std::move(real);
    else
        path = std::filesystem::path(path).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();

    char best = 0;
    std::size_t bestLength = 0;
    std::string bestRest;
    // Drives come in alphabetical order, so on equal roots the first letter wins and Z: (the whole
    // host) is taken only when no other drive holds the path.
    for (char drive : drives()) {
        const std::string root = m_lookups.canonicalPath(hostRootPath(drive));
        if (root.empty())
            continue;
        const bool holds = root == "/" || path == root || path.starts_with(root + "/");
        if (holds && (best == 0 || root.size() > bestLength)) {
            best = drive;
            bestLength = root.size();
            bestRest = root == "/" ? path : path.substr(root.size());
        }
    }
    if (best == 0)
        throw Failure(FailureKind::NotFound, "No drive holds " + hostPath);
    return (WindowsPath::driveRoot(best) / bestRest).text();
}

std::string DriveMap::currentDirectory() const
{
    return currentDirectoryOf(m_currentDrive);
}

std::string DriveMap::currentDirectoryOf(char drive) const
{
    return currentPathOf(drive).text();
}

WindowsPath DriveMap::currentPathOf(char drive) const
{
    drive = upperDrive(drive);
    const auto found = m_currentDirectories.find(drive);
    return found == m_currentDirectories.end() ? WindowsPath::driveRoot(drive) : found->second;
}

void DriveMap::setCurrentDirectory(const std::string& windowsPath)
{
    const WindowsPath full = absolutePath(windowsPath);
    if (m_lookups.entryKind(toHost(full.text()), true) != PathLookups::EntryKind::Directory)
        throw Failure(FailureKind::NotFound, "Not a directory: " + windowsPath);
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

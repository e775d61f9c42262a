#include "platform/drive_map.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string_view>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_reader.h"
#include "platform/failure.h"
#include "platform/name_match.h"

namespace platform {

namespace {

bool isHostDirectory(const std::string& hostPath)
{
    struct stat status
    {
    };
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void makeDirectories(const std::string& hostPath)
{
    for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
        const std::string part = hostPath.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw failureFromErrno(errno, "create the directory", part);
        if (slash == std::string::npos)
            return;
    }
}

std::string workingDirectory()
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        throw failureFromErrno(errno, "read the working directory", ".");
    return buffer;
}

std::vector<std::string> splitComponents(std::string_view path, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(separator, start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Resolves "." and ".." among parts, never climbing above the first.
std::vector<std::string> normalized(const std::vector<std::string>& parts)
{
    std::vector<std::string> result;
    for (const std::string& part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!result.empty())
                result.pop_back();
            continue;
        }
        result.push_back(part);
    }
    return result;
}

std::string joined(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

char upperDrive(char drive)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
}

std::string notReadyMessage(char drive, const std::string& path)
{
    return std::string("Drive ") + drive + ": is not ready: " + path;
}

// The entry of directory whose name equals name regardless of case, or the empty text.
std::string findIgnoringCase(const std::string& directory, const std::string& name)
{
    DirectoryReader reader(directory);
    while (const dirent* entry = reader.next()) {
        if (equalsIgnoringCase(entry->d_name, name))
            return entry->d_name;
    }
    return {};
}

} // namespace

DriveMap::DriveMap(std::string prefixDirectory) : m_prefix(std::move(prefixDirectory))
{
    if (m_prefix.empty())
        throw Failure(FailureKind::InvalidArgument, "The prefix directory is empty");
    if (m_prefix.front() != '/')
        m_prefix = workingDirectory() + "/" + m_prefix;
    const std::string devices = m_prefix + "/dosdevices";
    if (!isHostDirectory(devices)) {
        makeDirectories(m_prefix + "/drive_c");
        makeDirectories(devices);
        for (const auto& [link, target] :
             {std::pair<std::string, std::string>{devices + "/c:", m_prefix + "/drive_c"},
              std::pair<std::string, std::string>{devices + "/z:", "/"}}) {
            if (::symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST)
                throw failureFromErrno(errno, "create the drive link", link);
        }
    }
    try {
        setCurrentDirectory(toWindows(workingDirectory()));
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
    DirectoryReader reader(m_prefix + "/dosdevices");
    while (const dirent* entry = reader.next()) {
        const std::string_view name = entry->d_name;
        if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
            letters.insert(upperDrive(name[0]));
    }
    return {letters.begin(), letters.end()};
}

bool DriveMap::isReady(char drive) const
{
    return std::isalpha(static_cast<unsigned char>(drive)) && isHostDirectory(hostRootPath(drive));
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
    if (windowsPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The path is empty");
    std::string text = windowsPath;
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    char drive = m_currentDrive;
    std::string_view rest = text;
    if (text.size() >= 2 && text[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(text[0])))
            throw Failure(FailureKind::InvalidArgument, "Not a drive: " + windowsPath);
        drive = upperDrive(text[0]);
        rest.remove_prefix(2);
    }
    if (rest.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos)
        throw Failure(FailureKind::InvalidArgument, "Not a valid path: " + windowsPath);
    std::vector<std::string> parts;
    if (rest.empty() || rest.front() != '\\')
        parts = splitComponents(currentDirectoryOf(drive).substr(3), '\\');
    for (std::string& part : splitComponents(rest, '\\'))
        parts.push_back(std::move(part));
    return std::string(1, drive) + ":\\" + joined(normalized(parts), '\\');
}

std::string DriveMap::toHost(const std::string& windowsPath) const
{
    const std::string full = absolute(windowsPath);
    const char drive = full[0];
    const std::string root = hostRootPath(drive);
    const std::vector<std::string> parts = splitComponents(std::string_view(full).substr(3), '\\');

    // Most paths name existing entries in their exact case: one stat settles them.
    std::string host = root;
    for (const std::string& part : parts)
        host += "/" + part;
    struct stat status
    {
    };
    if (::stat(host.c_str(), &status) == 0)
        return host;
    if (!isHostDirectory(root))
        throw Failure(FailureKind::NotReady, notReadyMessage(drive, windowsPath));

    host = root;
    bool parentExists = true;
    for (const std::string& part : parts) {
        std::string candidate = host + "/" + part;
        if (parentExists && ::lstat(candidate.c_str(), &status) != 0) {
            const std::string match = findIgnoringCase(host, part);
            if (match.empty())
                parentExists = false;
            else
                candidate = host + "/" + match;
        }
        host = std::move(candidate);
    }
    return host;
}

std::string DriveMap::toWindows(const std::string& hostPath) const
{
    if (hostPath.empty())
        throw Failure(FailureKind::InvalidArgument, "The host path is empty");
    std::string path = hostPath.front() == '/' ? hostPath : workingDirectory() + "/" + hostPath;
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    } else {
        path = "/" + joined(normalized(splitComponents(path, '/')), '/');
    }

    char best = 0;
    std::size_t bestLength = 0;
    std::string bestRest;
    // Drives come in alphabetical order, so on equal roots the first letter wins and Z: (the whole
    // host) is taken only when no other drive holds the path.
    for (char drive : drives()) {
        char* real = realpath(hostRootPath(drive).c_str(), nullptr);
        if (real == nullptr)
            continue;
        const std::string root = real;
        std::free(real);
        const bool holds = root == "/" || path == root || path.starts_with(root + "/");
        if (holds && (best == 0 || root.size() > bestLength)) {
            best = drive;
            bestLength = root.size();
            bestRest = root == "/" ? path : path.substr(root.size());
        }
    }
    if (best == 0)
        throw Failure(FailureKind::NotFound, "No drive holds " + hostPath);
    return std::string(1, best) + ":\\" + joined(splitComponents(bestRest, '/'), '\\');
}

std::string DriveMap::currentDirectory() const
{
    return currentDirectoryOf(m_currentDrive);
}

std::string DriveMap::currentDirectoryOf(char drive) const
{
    drive = upperDrive(drive);
    const auto found = m_currentDirectories.find(drive);
    const std::string below = found == m_currentDirectories.end() ? std::string() : found->second;
    return std::string(1, drive) + ":" + (below.empty() ? "\\" : below);
}

void DriveMap::setCurrentDirectory(const std::string& windowsPath)
{
    const std::string full = absolute(windowsPath);
    if (!isHostDirectory(toHost(full)))
        throw Failure(FailureKind::NotFound, "Not a directory: " + windowsPath);
    m_currentDrive = full[0];
    m_currentDirectories[full[0]] = full.size() == 3 ? std::string() : full.substr(2);
}

void DriveMap::setCurrentDrive(char drive)
{
    if (!isReady(drive))
        throw Failure(FailureKind::NotReady,
                      notReadyMessage(upperDrive(drive), std::string(1, upperDrive(drive)) + ":"));
    m_currentDrive = upperDrive(drive);
}

} // namespace platform

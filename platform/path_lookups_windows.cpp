/*
 * Answers the same path questions on a Windows host through Win32 calls, and lays out a prefix in
 * the Windows manner. Paths handed back pass through genericForm: UTF-8 with "/" between
 * components, the long-path prefix dropped, and a bare drive given its root slash. A prefix named
 * by MOXDESK_PREFIX keeps its drives as folders drive_c, drive_d and so on directly inside it,
 * while without it defaultPrefix is empty and systemDrives and systemRoot map letters onto the
 * machine's own drives. Making things throws Failure, while entryKind and canonicalPath answer
 * Missing or the empty text.
 */
#include "platform/path_lookups.h"

#include <cctype>
#include <filesystem>

#include "basics/slash_path.h"
#include "platform/failure.h"
#include "platform/host_calls_windows.h"

namespace platform {

namespace {

// Host paths are handed around with "/" between components, as DriveMap joins them; Windows takes
// either separator.
std::string genericForm(std::wstring_view wide)
{
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        wide.remove_prefix(6);
    else if (wide.starts_with(L"\\\\?\\"))
        wide.remove_prefix(4);
    // Backslashes are swapped after the UTF-8 conversion, which is sound because the byte '\\'
    // never occurs inside a multibyte UTF-8 sequence.
    std::string path = utf8Text(wide);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // "C:" alone names the drive's current directory, so it becomes "C:/", the drive's root.
    if (path.size() == 2 && path[1] == ':')
        path += '/';
    return path;
}

} // namespace

HostPathLookups& HostPathLookups::instance()
{
    static HostPathLookups lookups;
    return lookups;
}

PathLookups::EntryKind HostPathLookups::entryKind(const std::string& hostPath, bool followLinks)
{
    // A handle that cannot be opened, or whose information cannot be read, counts as Missing
    // whatever the cause, denied access included.
    const Handle entry = openForAttributes(hostPath, followLinks);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &information))
        return EntryKind::Missing;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                                                                          : EntryKind::Other;
}

std::vector<std::string> HostPathLookups::entryNames(const std::string& hostDirectory)
{
    std::vector<std::string> names;
    forEachEntry(hostDirectory,
                 [&](const WIN32_FIND_DATAW& entry) { names.push_back(utf8Text(entry.cFileName)); });
    return names;
}

std::string HostPathLookups::canonicalPath(const std::string& hostPath)
{
    const Handle entry = openForAttributes(hostPath, true);
    if (!entry.valid())
        return {};
    // An empty answer from finalPathOf gives the empty text, as a path that cannot be opened does.
    const std::wstring path = finalPathOf(entry.get());
    return path.empty() ? std::string() : genericForm(path);
}

std::string HostPathLookups::workingDirectory()
{
    // Asked with no buffer, the call returns the length including the terminator: "C:\work" gives
    // 8, and the resize below trims it to 7.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(length, L'\0');
    if (length == 0 || GetCurrentDirectoryW(length, directory.data()) == 0)
        throw lastFailure("read the working directory", ".");
    directory.resize(length - 1);
    return genericForm(directory);
}

void HostPathLookups::createDirectories(const std::string& hostPath)
{
    std::error_code error;
    // create_directories makes every missing level and takes a directory that stands; no ACL is
    // set, so each new directory inherits its parent's.
    std::filesystem::create_directories(std::filesystem::path(hostWidePath(hostPath)), error);
    if (error)
        throw Failure(FailureKind::Io, "Cannot create the directory " + hostPath + ": " + error.message(),
                      error.value());
}

void HostPathLookups::createLink(const std::string& target, const std::string& link)
{
    // Links are not followed here, so any entry at link, a dangling link included, is left as it
    // stands.
    if (entryKind(link, false) != EntryKind::Missing)
        return;
    // The unprivileged flag lets the link be made without the symbolic-link privilege where the
    // system's developer mode allows it.
    if (!CreateSymbolicLinkW(hostWidePath(link).c_str(), hostWidePath(target).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        throw lastFailure("create the drive link", link);
}

namespace hostpaths {

namespace {

// driveEntry and prefixDrives share this text, so the folders made and the folders recognised
// agree.
constexpr std::string_view driveFolder = "drive_";

} // namespace

bool isAbsolute(std::string_view hostPath)
{
    // "C:/x" and "c:\x" are absolute, while the drive-relative "C:x" and the root-relative "\x"
    // are not.
    const bool driveRooted = hostPath.size() >= 3 && std::isalpha(static_cast<unsigned char>(hostPath[0])) &&
                             hostPath[1] == ':' && (hostPath[2] == '/' || hostPath[2] == '\\');
    return driveRooted || hostPath.starts_with("//") || hostPath.starts_with("\\\\");
}

// Without $MOXDESK_PREFIX the drives are the system's own.
std::string defaultPrefix()
{
    const DWORD length = GetEnvironmentVariableW(L"MOXDESK_PREFIX", nullptr, 0);
    // The length counts the terminator, so an unset variable (0) and an empty one (1) both give
    // the empty prefix.
    if (length <= 1)
        return {};
    std::wstring value(length, L'\0');
    // The second call returns the characters without the terminator, so the resize trims it off.
    value.resize(GetEnvironmentVariableW(L"MOXDESK_PREFIX", value.data(), length));
    return utf8Text(value);
}

// Names cannot hold ":" here: a prefix serves its drives as folders drive_c, drive_d, ... of its own.
std::string driveEntry(const std::string& prefix, char drive)
{
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
    // 'D' gives "<prefix>/drive_d".
    return (basics::HostPath(prefix) / (std::string(driveFolder) + letter)).text();
}

std::vector<char> prefixDrives(PathLookups& lookups, const std::string& prefix)
{
    std::vector<char> letters;
    for (const std::string& name : lookups.entryNames(prefix)) {
        // Only "drive_" plus one letter counts: "drive_c" gives 'c', as found, while "drive_cd"
        // fails the size test.
        if (name.size() == driveFolder.size() + 1 && name.starts_with(driveFolder) &&
            std::isalpha(static_cast<unsigned char>(name.back())))
            letters.push_back(name.back());
    }
    return letters;
}

void createDrives(PathLookups& lookups, const std::string& prefix)
{
    // Only a prefix with no drive folder at all gets drive_c made.
    if (prefixDrives(lookups, prefix).empty())
        lookups.createDirectories(driveEntry(prefix, 'c'));
}

std::vector<char> systemDrives()
{
    std::vector<char> letters;
    const DWORD mask = GetLogicalDrives();
    // Bit 0 is A and bit 25 is Z, so a mask of 0b101 gives 'A' and 'C'.
    for (int bit = 0; bit < 26; ++bit) {
        if ((mask & (1u << bit)) != 0)
            letters.push_back(static_cast<char>('A' + bit));
    }
    return letters;
}

std::string systemRoot(char drive)
{
    // The letter is uppercased and rooted: 'd' gives "D:/".
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))) + ":/";
}

std::string_view refusedInNames()
{
    // Colon and NUL are refused, and the length of 2 keeps the NUL in the view.
    return std::string_view(":\0", 2);
}

// Programs keep their state in the profile's local (not roaming) application data.
const UserDirectoryVariables& userDirectoryVariables()
{
    static const UserDirectoryVariables variables{"LOCALAPPDATA", "USERPROFILE", "AppData/Local"};
    return variables;
}

} // namespace hostpaths

} // namespace platform

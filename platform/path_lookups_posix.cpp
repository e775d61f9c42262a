/*
 * Answers path questions on a POSIX host and lays out a prefix there. HostPathLookups is one
 * shared object whose methods ask std::filesystem or the system calls about entries, names,
 * canonical forms and the working directory, and make directories and links. The hostpaths
 * functions work through any PathLookups. A prefix keeps its drives as entries named like "c:" in
 * its dosdevices directory: createDrives makes drive_c and dosdevices, then links c: to drive_c
 * and z: to the root, and prefixDrives reads the letters back from those names. Making things
 * throws Failure, while entryKind and canonicalPath answer Missing or the empty text instead.
 */
#include "platform/path_lookups.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basics/slash_path.h"
#include "platform/directory_reader_posix.h"
#include "platform/failure.h"

namespace platform {

HostPathLookups& HostPathLookups::instance()
{
    // A function-local static is built on the first call, once even with threads, and every caller
    // then shares it.
    static HostPathLookups lookups;
    return lookups;
}

PathLookups::EntryKind HostPathLookups::entryKind(const std::string& hostPath, bool followLinks)
{
    std::error_code error;
    // With followLinks false a link is judged by itself, so a dangling link or a link to a
    // directory both count as Other.
    const auto status = followLinks ? std::filesystem::status(hostPath, error)
                                    : std::filesystem::symlink_status(hostPath, error);
    // An error from the status call and a status of not found both give Missing.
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
    // canonical resolves every link and needs the whole path to exist; on any failure the empty
    // text answers.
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

// Each directory made holds MOXDESK's own files (a prefix, its drive C:, the state directory), so only
// this user may enter it, whatever the umask; directories that stand already are left as they are.
void HostPathLookups::createDirectories(const std::string& hostPath)
{
    // The path is built up one component at a time: "/a/b" gives "/", "/a", "/a/b". A trailing
    // slash yields an empty last component, which is skipped like the root.
    const std::filesystem::path path(hostPath);
    std::filesystem::path partial;
    for (const std::filesystem::path& component : path) {
        partial /= component;
        if (component.empty() || component == "/")
            continue;
        // mkdir's mode is cut by the umask, so chmod sets 0700 exactly on each directory made
        // here, while a directory that stands (EEXIST) is left untouched.
        if (::mkdir(partial.c_str(), 0700) == 0) {
            if (::chmod(partial.c_str(), 0700) != 0)
                throw failureFromErrno(errno, "create the directory", partial.string());
        } else if (errno != EEXIST) {
            throw failureFromErrno(errno, "create the directory", partial.string());
        }
    }
    // EEXIST is also what a file or link at the last component gives, so the result is checked
    // with links followed and anything but a directory throws ENOTDIR.
    if (entryKind(hostPath, true) != EntryKind::Directory)
        throw failureFromErrno(ENOTDIR, "create the directory", hostPath);
}

void HostPathLookups::createLink(const std::string& target, const std::string& link)
{
    std::error_code error;
    // An entry already at link is kept whatever it points to; only other errors throw.
    std::filesystem::create_directory_symlink(target, link, error);
    if (error && error.value() != EEXIST)
        throw failureFromErrno(error.value(), "create the drive link", link);
}

namespace hostpaths {

bool isAbsolute(std::string_view hostPath)
{
    return basics::HostPath(hostPath).isAbsolute();
}

std::string defaultPrefix()
{
    // A set, non-empty MOXDESK_PREFIX wins over the home directory.
    const char* configured = std::getenv("MOXDESK_PREFIX");
    if (configured != nullptr && *configured != '\0')
        return configured;
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the password database, and then to "/": HOME=/home/u
    // gives /home/u/.moxdesk.
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return (basics::HostPath(home) / ".moxdesk").text();
}

std::string driveEntry(const std::string& prefix, char drive)
{
    // The letter is lowercased, so 'D' gives "<prefix>/dosdevices/d:".
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
    return (basics::HostPath(prefix) / "dosdevices" / (std::string(1, letter) + ":")).text();
}

std::vector<char> prefixDrives(PathLookups& lookups, const std::string& prefix)
{
    std::vector<char> letters;
    for (const std::string& name : lookups.entryNames((basics::HostPath(prefix) / "dosdevices").text())) {
        // Only names of exactly a letter and a colon count: "d:" gives 'd', as found and not
        // lowercased, while "c:x" is skipped.
        if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
            letters.push_back(name[0]);
    }
    return letters;
}

void createDrives(PathLookups& lookups, const std::string& prefix)
{
    const basics::HostPath devices = basics::HostPath(prefix) / "dosdevices";
    const basics::HostPath driveC = basics::HostPath(prefix) / "drive_c";
    // A dosdevices directory that stands marks the prefix as laid out, and nothing in it is
    // checked or repaired.
    if (lookups.entryKind(devices.text(), true) == PathLookups::EntryKind::Directory)
        return;
    lookups.createDirectories(driveC.text());
    lookups.createDirectories(devices.text());
    lookups.createLink(driveC.text(), (devices / "c:").text());
    lookups.createLink("/", (devices / "z:").text());
}

std::vector<char> systemDrives()
{
    // The POSIX host has no drives of its own to offer.
    return {};
}

std::string systemRoot(char)
{
    return {};
}

std::string_view refusedInNames()
{
    // Only NUL is refused here; the length of 1 keeps the NUL, which a plain C string would end
    // on.
    return std::string_view("\0", 1);
}

// The base directory rules of desktops.
const UserDirectoryVariables& userDirectoryVariables()
{
    static const UserDirectoryVariables variables{"XDG_STATE_HOME", "HOME", ".local/state"};
    return variables;
}

} // namespace hostpaths

} // namespace platform

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host look-ups that path resolution makes (DriveMap's only calls to the host), in one small
// table so that a test can fail any of them, as it fails the file operations. Paths are host paths.
class PathLookups
{
  public:
    enum class EntryKind { Missing, Directory, Other };

    virtual ~PathLookups() = default;

    // What stands at hostPath, following a symbolic link (followLinks) or taking the link itself.
    // An entry that cannot be examined counts as missing.
    virtual EntryKind entryKind(const std::string& hostPath, bool followLinks) = 0;
    // Names of a directory's entries in the file system's order, without "." and ".."; none when
    // it cannot be opened.
    virtual std::vector<std::string> entryNames(const std::string& hostDirectory) = 0;
    // The canonical path of an existing entry (every link, "." and ".." resolved), or the empty
    // text when it does not exist.
    virtual std::string canonicalPath(const std::string& hostPath) = 0;
    virtual std::string workingDirectory() = 0;
    // Makes the directory and any missing parents.
    virtual void createDirectories(const std::string& hostPath) = 0;
    // Makes a symbolic link at link leading to target, unless something stands at link already.
    virtual void createLink(const std::string& target, const std::string& link) = 0;
};

// The look-ups of this host. It keeps no state, so every DriveMap may share instance().
class HostPathLookups : public PathLookups
{
  public:
    static HostPathLookups& instance();

    EntryKind entryKind(const std::string& hostPath, bool followLinks) override;
    std::vector<std::string> entryNames(const std::string& hostDirectory) override;
    std::string canonicalPath(const std::string& hostPath) override;
    std::string workingDirectory() override;
    void createDirectories(const std::string& hostPath) override;
    void createLink(const std::string& target, const std::string& link) override;
};

// How this host writes its paths and gives its drives, for DriveMap and for what reads host paths
// from files. On POSIX hosts drives come from a prefix directory only; Windows has drives of its own,
// which a DriveMap without a prefix maps each to itself.
namespace hostpaths {

// Whether a host path starts at a root: "/a", or "C:\a" and "C:/a" where drives are the system's.
bool isAbsolute(std::string_view hostPath);
// The prefix a DriveMap takes when none is given.
std::string defaultPrefix();
// The entry of a prefix that serves as the drive's root ("dosdevices/c:" where names may hold ":").
std::string driveEntry(const std::string& prefix, char drive);
// The drives a prefix maps, read from the names of its entries, in any order.
std::vector<char> prefixDrives(PathLookups& lookups, const std::string& prefix);
// Gives a new prefix its first drives.
void createDrives(PathLookups& lookups, const std::string& prefix);
// Letters of the system's own drives, and a drive's root as a host path ("C:/"); none where the
// system has no drives.
std::vector<char> systemDrives();
std::string systemRoot(char drive);
// The bytes a component of a path may not hold on this host: NUL everywhere, and on Windows ":" too,
// which there names a drive or a stream of the file before it. Elsewhere "a:b" is a name like any.
std::string_view refusedInNames();

// The variables that name the user's directories on this host: the base of applications' state, the
// home directory, and where that base lies under home when its own variable is unset.
struct UserDirectoryVariables
{
    const char* stateBase;
    const char* home;
    const char* stateBaseUnderHome;
};
const UserDirectoryVariables& userDirectoryVariables();

} // namespace hostpaths

} // namespace platform

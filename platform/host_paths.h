#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PathLookups;

// How this host writes its paths and gives its drives, for DriveMap and for what reads host paths
// from files. On POSIX hosts drives come from
// a prefix directory only; Windows has drives of its own, which a DriveMap without a prefix maps each
// to itself.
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

/*
 * Finds the user's state and home directories from environment variables named by hostpaths,
 * accepting only absolute values, and returns them in Windows form through the drive map.
 * userStateDirectory prefers the state base variable and otherwise uses home joined with the state
 * subpath. It then appends the application name and creates the directory before converting it.
 */
#include "platform/user_directories.h"

#include "basics/slash_path.h"
#include "platform/failure.h"
#include "platform/path_lookups.h"

namespace platform {

namespace {

std::string absoluteVariable(const Environment& environment, const char* name)
{
    const std::string value = environment.variable(name);
    // The base directory rules ignore a relative value, as if the variable were unset.
    return hostpaths::isAbsolute(value) ? value : std::string();
}

std::string windowsFormOf(const DriveMap& drives, const std::string& hostPath, const std::string& what)
{
    // An empty path here means the variable was unset or relative; the failure names what was
    // looked for.
    if (hostPath.empty())
        throw Failure(FailureKind::NotFound, "no " + what + " is set");
    return drives.toWindows(hostPath);
}

} // namespace

std::string userStateDirectory(const Environment& environment, const DriveMap& drives,
                               const std::string& application)
{
    const hostpaths::UserDirectoryVariables& variables = hostpaths::userDirectoryVariables();
    std::string base = absoluteVariable(environment, variables.stateBase);
    // Tried only when the state base variable is unset or relative; a relative home leaves base
    // empty as well.
    if (base.empty()) {
        const std::string home = absoluteVariable(environment, variables.home);
        if (!home.empty())
            base = (basics::HostPath(home) / variables.stateBaseUnderHome).text();
    }
    if (base.empty())
        throw Failure(FailureKind::NotFound, std::string("no state directory: neither ") +
                                                 variables.stateBase + " nor " + variables.home + " is set");
    const std::string directory = (basics::HostPath(base) / application).text();
    // The directory is created on the host before the conversion below, which may still throw.
    drives.lookups().createDirectories(directory);
    return windowsFormOf(drives, directory, "state directory");
}

std::string userHomeDirectory(const Environment& environment, const DriveMap& drives)
{
    const char* home = hostpaths::userDirectoryVariables().home;
    return windowsFormOf(drives, absoluteVariable(environment, home),
                         "home directory (" + std::string(home) + ")");
}

} // namespace platform

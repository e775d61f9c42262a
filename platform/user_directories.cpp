#include "platform/user_directories.h"

#include <climits>

#include <unistd.h>

#include "platform/failure.h"

namespace platform {

namespace {

std::string absoluteVariable(const Environment& environment, const char* name)
{
    const std::string value = environment.variable(name);
    // The base directory rules ignore a relative value, as if the variable were unset.
    return value.starts_with('/') ? value : std::string();
}

std::string windowsFormOf(const DriveMap& drives, const std::string& hostPath, const char* what)
{
    if (hostPath.empty())
        throw Failure(FailureKind::NotFound, std::string("no ") + what + " is set");
    return drives.toWindows(hostPath);
}

} // namespace

std::string userStateDirectory(const Environment& environment, const DriveMap& drives,
                               const std::string& application, PathLookups& lookups)
{
    std::string base = absoluteVariable(environment, "XDG_STATE_HOME");
    if (base.empty()) {
        const std::string home = absoluteVariable(environment, "HOME");
        if (!home.empty())
            base = home + "/.local/state";
    }
    if (base.empty())
        throw Failure(FailureKind::NotFound, "no state directory: neither XDG_STATE_HOME nor HOME is set");
    const std::string directory = base + "/" + application;
    lookups.createDirectories(directory);
    return windowsFormOf(drives, directory, "state directory");
}

std::string userHomeDirectory(const Environment& environment, const DriveMap& drives)
{
    return windowsFormOf(drives, absoluteVariable(environment, "HOME"), "home directory (HOME)");
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

} // namespace platform

#include "platform/user_directories.h"

#include "platform/failure.h"
#include "platform/host_paths.h"

namespace platform {

namespace {

std::string absoluteVariable(const Environment& environment, const char* name)
{
    const std::string value = environment.variable(name);
    // The base directory rules ignore a relative value, as if the variable were unset.
    return hostpaths::isAbsolute(value) ? value : std::string();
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

} // namespace platform

#include "platform/environment.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "basics/windows_path.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

namespace platform {

bool displayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

HostEnvironment::HostEnvironment(const DriveMap& drives) : m_drives(drives) {}

std::string HostEnvironment::variable(const std::string& name) const
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

namespace {

std::string programHostDirectory()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw failureFromErrno(error.value(), "find the program", "/proc/self/exe");
    return program.parent_path().string();
}

} // namespace

std::string HostEnvironment::programDirectory() const
{
    const std::string directory = programHostDirectory();
    try {
        return m_drives.toWindows(directory);
    } catch (const Failure&) {
        // A prefix whose z: link was removed holds no drive for it; the form z: would have still names it.
        return (basics::WindowsPath::driveRoot('Z') / directory).text();
    }
}

// A copy of the user's own lies in a directory of that user; the system's directories of programs
// belong to root (or to a user of the system's). A program run by root counts as installed wherever
// it lies, since root's own directories are the system's too.
bool HostEnvironment::programInstalled() const
{
    struct stat status
    {
    };
    if (::stat(programHostDirectory().c_str(), &status) != 0)
        return true;
    return status.st_uid != ::geteuid() || status.st_uid == 0;
}

} // namespace platform

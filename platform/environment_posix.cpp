#include "platform/environment.h"

#include <cstdlib>
#include <filesystem>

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

std::string HostEnvironment::programDirectory() const
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw failureFromErrno(error.value(), "find the program", "/proc/self/exe");
    const std::string directory = program.parent_path().string();
    try {
        return m_drives.toWindows(directory);
    } catch (const Failure&) {
        // A prefix whose z: link was removed holds no drive for it; the form z: would have still names it.
        return (basics::WindowsPath::driveRoot('Z') / directory).text();
    }
}

} // namespace platform

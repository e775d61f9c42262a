#include <cerrno>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/failure.h"

namespace platform {

HostEnvironment::HostEnvironment(const DriveMap& drives) : m_drives(drives) {}

std::string HostEnvironment::variable(const std::string& name) const
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

std::string HostEnvironment::programDirectory() const
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length < 0)
        throw failureFromErrno(errno, "find the program", "/proc/self/exe");
    std::string directory(buffer, static_cast<std::size_t>(length));
    directory.erase(directory.rfind('/'));
    try {
        return m_drives.toWindows(directory.empty() ? "/" : directory);
    } catch (const Failure&) {
        // A prefix whose z: link was removed holds no drive for it; the form z: would have still names it.
        std::string windows = "Z:";
        for (char c : directory)
            windows += c == '/' ? '\\' : c;
        return directory.empty() ? "Z:\\" : windows;
    }
}

} // namespace platform

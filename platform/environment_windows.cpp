/*
 * Implements the environment on Windows through the wide Win32 calls, converting to and from UTF-8
 * at each boundary. programDirectory() serves both callers and programInstalled(), which walks its
 * result upward looking for one of the program folders named by environment variables.
 */
#include "platform/environment.h"

#include "basics/windows_path.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/host_calls_windows.h"

namespace platform {

bool displayAvailable()
{
    return true;
}

HostEnvironment::HostEnvironment(const DriveMap& drives) : m_drives(drives) {}

std::string HostEnvironment::variable(const std::string& name) const
{
    const std::wstring wideName = wideText(name);
    // The first call, made without a buffer, returns the size needed including the terminating
    // null; zero is taken as unset.
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    // The second call returns the length without the null, so the resize drops it.
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), length));
    return utf8Text(value);
}

std::string HostEnvironment::programDirectory() const
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            throw lastFailure("find the program", "");
        // A length equal to the buffer size means the name was cut short, so the buffer doubles
        // and the call repeats.
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::string directory = basics::WindowsPath(utf8Text(program)).parent().text();
    try {
        // Through a prefix the program's folder may lie in one of its drives.
        return m_drives.toWindows(directory);
    } catch (const Failure&) {
        // A folder that no drive holds is returned in its own Windows form.
        return directory;
    }
}

// Installed programs lie under the program folders the system names; a copy of the user's own lies
// anywhere else.
bool HostEnvironment::programInstalled() const
{
    std::string program;
    try {
        program = programDirectory();
    } catch (const Failure&) {
        return true;
    }
    const basics::WindowsPath directory(program);
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const std::string folder = variable(name);
        if (folder.empty())
            continue;
        // Walks up from the program's folder, so any folder below a program folder counts; the
        // walk ends once parent() returns the path itself.
        for (basics::WindowsPath at = directory;; at = at.parent()) {
            if (at == basics::WindowsPath(folder))
                return true;
            if (at.parent() == at)
                break;
        }
    }
    return false;
}

} // namespace platform

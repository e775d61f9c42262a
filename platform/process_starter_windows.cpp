#include "platform/process_starter.h"

#include "basics/command_line_split.h"
#include "platform/drive_map.h"
#include "platform/host_calls_windows.h"

namespace platform {

namespace {

// The command line after its program word, as written: the program's words reach it untouched.
std::string afterProgram(const std::string& commandLine)
{
    std::size_t at = commandLine.find_first_not_of(" \t");
    bool quoted = false;
    for (; at < commandLine.size() && (quoted || (commandLine[at] != ' ' && commandLine[at] != '\t')); ++at) {
        if (commandLine[at] == '"')
            quoted = !quoted;
    }
    return at < commandLine.size() ? commandLine.substr(at) : std::string();
}

// A program named bare, looked for where Windows looks (the program's folder, the system folders,
// PATH), with ".exe" when it has no extension.
std::wstring foundProgram(const std::string& name)
{
    const std::wstring wideName = wideText(name);
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = SearchPathW(nullptr, wideName.c_str(), L".exe", static_cast<DWORD>(found.size()),
                                         found.data(), nullptr);
        if (length == 0)
            throw failureFromWindowsError(ERROR_FILE_NOT_FOUND, "start", name);
        if (length < found.size()) {
            found.resize(length);
            return found;
        }
        found.resize(length);
    }
}

} // namespace

HostProcessStarter::HostProcessStarter(const DriveMap& drives) : m_drives(drives) {}

void HostProcessStarter::start(const std::string& commandLine, const std::string& argument)
{
    const std::vector<std::string> words = basics::splitCommandLine(commandLine);
    if (words.empty() || words.front().empty())
        throw Failure(FailureKind::InvalidArgument, "The command line names no program: " + commandLine);
    const std::string& program = words.front();
    const std::wstring hostProgram = program.find_first_of("\\/:") != std::string::npos
                                         ? hostWidePath(m_drives.toHost(program))
                                         : foundProgram(program);
    const DWORD attributes = GetFileAttributesW(hostProgram.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw lastFailure("start", program);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw failureFromWindowsError(ERROR_ACCESS_DENIED, "start", program);

    // No shell reads the line: the program gets its words as configured and the argument as one more.
    std::wstring line =
        wideText(quotedCommandWord(program) + afterProgram(commandLine) + " " + quotedCommandWord(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(hostProgram.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup, &process))
        throw lastFailure("start", program);
    // The program runs on by itself; Windows keeps no zombie once the handles are closed.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace platform

#include "platform/process_starter.h"

#include <algorithm>

#include <spawn.h>
#include <sys/wait.h>

#include "basics/command_line_split.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

extern char** environ;

namespace platform {

HostProcessStarter::HostProcessStarter(const DriveMap& drives) : m_drives(drives) {}

void HostProcessStarter::start(const std::string& commandLine, const std::string& argument)
{
    std::vector<std::string> words = basics::splitCommandLine(commandLine);
    if (words.empty() || words.front().empty())
        throw Failure(FailureKind::InvalidArgument, "The command line names no program: " + commandLine);
    if (words.front().find_first_of("\\/:") != std::string::npos)
        words.front() = m_drives.toHost(words.front());
    words.push_back(argument);
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    // Programs run on without being waited for. Each start reaps the earlier ones that have ended,
    // asking for those pids only, so that finished children do not pile up as zombies and no child
    // started by other code of the program is taken from it.
    std::erase_if(m_children, [](int child) { return waitpid(child, nullptr, WNOHANG) != 0; });

    // posix_spawnp reports a program that cannot be run (missing, not executable) as its result.
    pid_t child = 0;
    const int error = posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ);
    if (error != 0)
        throw failureFromErrno(error, "start", words.front());
    m_children.push_back(child);
}

} // namespace platform

#include "platform/process_starter.h"

#include <algorithm>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/failure.h"

extern char** environ;

namespace platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < commandLine.size()) {
            word += commandLine[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0)
        throw Failure(FailureKind::InvalidArgument, "Unbalanced quote in the command line: " + commandLine);
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

void HostProcessStarter::start(const std::string& commandLine, const std::string& argument)
{
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty())
        throw Failure(FailureKind::InvalidArgument, "The command line is empty");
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

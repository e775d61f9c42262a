#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A program a test started, alike on POSIX hosts and on Windows: started without a shell, asked to
// stop as the system asks a console program, or killed outright. It is killed when the object goes
// before the program ended.
class ChildProgram
{
  public:
    // What waitFor() gives for a program that was killed or ended by a signal.
    static constexpr int Killed = -1;

    // Starts program with arguments. variables ("NAME=value") are added to this process's
    // environment, replacing a variable of the same name. The program's standard error goes nowhere
    // unless showErrors is true.
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& variables = {}, bool showErrors = false);
    ~ChildProgram();
    ChildProgram(ChildProgram&& other) noexcept;
    ChildProgram& operator=(ChildProgram&&) = delete;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const;
    // Asks the program to stop: SIGTERM on POSIX, Ctrl+Break on Windows (the program runs in a process
    // group of its own there, so that the event reaches it alone). Empty when it was sent, else why
    // this host could not send it.
    std::string stop();
    // Ends the program at once, wherever it is: SIGKILL on POSIX, TerminateProcess on Windows.
    void kill();
    // Waits up to bound for the program to end; its exit code (Killed when it did not exit by
    // itself), or nothing when it still runs.
    std::optional<int> waitFor(std::chrono::steady_clock::duration bound);

  private:
    friend ChildProgram startChildMain(const std::string& name, const std::vector<std::string>& arguments);
    ChildProgram() = default;

    // The process id on POSIX, the process handle on Windows; 0 when none was started.
    std::intptr_t m_process = 0;
    std::uint32_t m_id = 0;
    bool m_killed = false;
    std::optional<int> m_exitCode;
};

// The path of the running test program.
std::string thisProgram();

// A part of a test that must run in a process of its own, to be killed there: it is registered
// under a name when the test program starts, and startChildMain() runs it in a copy of the test
// program. On POSIX the copy is forked from the test; Windows has no fork, and there the test
// program is started again, told by its environment to run that part in place of its tests. The
// part gets its arguments as texts and returns the program's exit code.
using ChildMain = std::function<int(const std::vector<std::string>& arguments)>;
// Registers main under name; true, for a namespace-scope constant that registers it at start-up.
bool registerChildMain(const std::string& name, ChildMain main);
ChildProgram startChildMain(const std::string& name, const std::vector<std::string>& arguments);

} // namespace testsupport

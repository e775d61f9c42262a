#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

// A program this process starts, watches and stops itself, with an environment of the caller's
// choosing. No shell is involved: each argument reaches the program as it stands. The child reads
// nothing (its input is the null device) and its output and error output go to a pipe that
// takeOutput() drains. It runs in a process group of its own, so signals from the terminal reach
// only this process, and is asked to end (SIGTERM) when the thread that started it ends, as when
// this process dies, so a killed parent leaves no child behind.
class ChildProcess
{
  public:
    // Starts arguments[0] (looked up in PATH when it names no directory) with arguments and exactly
    // the variables of environment ("NAME=value"). Throws Failure when the program cannot be found or
    // run.
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    // Stops the child (stop()) unless it has ended.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return m_pid; }
    // Whether the child still runs; an ended child is reaped here.
    bool running();
    // The exit code of an ended child (128 + the signal's number when a signal ended it), or nothing
    // while it runs.
    std::optional<int> exitCode();
    // Waits up to timeout for the child to end; true when it has. The wait is measured and spent on
    // clock (the system's when none is given), so a caller on a test's clock waits no real time.
    bool waitForEnd(std::chrono::milliseconds timeout);
    bool waitForEnd(std::chrono::milliseconds timeout, Clock& clock);
    // Asks the child to end (SIGTERM), waits up to grace, then kills it (SIGKILL) and reaps it.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    void stop(Clock& clock, std::chrono::milliseconds grace = std::chrono::seconds(3));
    // What the child wrote since the last call, without waiting for more (at most its last 64 KiB).
    // A caller that keeps a chatty child running calls this now and then: a child whose pipe is full
    // waits until it is read.
    std::string takeOutput();

  private:
    void reap(int status);

    int m_pid = -1;
    int m_output = -1;
    std::optional<int> m_exitCode;
};

// The first executable file called name in directories (a PATH-like list, "" standing for the
// current directory), or the empty text.
std::string findProgram(const std::string& name, const std::string& directories);
// The variables of this process's environment ("NAME=value"), for a child that inherits them.
std::vector<std::string> currentEnvironment();

} // namespace platform

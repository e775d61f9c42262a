#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts programs without a shell. A configured command line is split into words once (double and
// single quotes group words, a backslash escapes the next character outside single quotes); the
// caller's argument is appended as one word of its own whatever characters it holds, so no text
// of a path can ever become a command.
class ProcessStarter
{
  public:
    virtual ~ProcessStarter() = default;

    // Starts commandLine's program with its words followed by argument, minimised where the host
    // knows windows, and returns without waiting. Throws Failure when the program cannot be started
    // (empty or unbalanced command line, program not found or not executable).
    virtual void start(const std::string& commandLine, const std::string& argument) = 0;
};

class HostProcessStarter : public ProcessStarter
{
  public:
    void start(const std::string& commandLine, const std::string& argument) override;

  private:
    // Started programs not yet reaped; see start().
    std::vector<int> m_children;
};

// The words of a command line, as start() splits it. Throws Failure (InvalidArgument) on an
// unbalanced quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace platform

#pragma once

#include <string>
#include <vector>

namespace platform {

class DriveMap;

// Starts programs without a shell. A configured command line is written for Windows: it is split
// into words as a Windows program's C runtime splits its own (splitCommandLine), and its program is
// found as Windows finds it; the caller's argument is appended as one word of its own whatever
// characters it holds, so no text of a path can ever become a command.
class ProcessStarter
{
  public:
    virtual ~ProcessStarter() = default;

    // Starts commandLine's program with its words followed by argument, minimised where the host
    // knows windows, and returns without waiting. Throws Failure when the program cannot be started
    // (a command line naming no program, a drive that is not ready, a program not found or not
    // executable).
    virtual void start(const std::string& commandLine, const std::string& argument) = 0;
};

class HostProcessStarter : public ProcessStarter
{
  public:
    // Program paths are Windows paths of drives.
    explicit HostProcessStarter(const DriveMap& drives);

    // A program named bare ("lister") is looked for where the host keeps its programs; any other
    // ("C:\MOX\DRLS.EXE", "\tools\lister", "..\lister") is a path through the drive map.
    void start(const std::string& commandLine, const std::string& argument) override;

  private:
    const DriveMap& m_drives;
    // Started programs not yet reaped; see start().
    std::vector<int> m_children;
};

// The words of a command line by the rules of Windows. Words are parted by blanks and tabs. The
// first word, the program, is read plainly: double quotes group and are dropped. In the words after
// it double quotes group too, and two of them inside a quoted part stand for one; backslashes are
// ordinary characters except right before a double quote, where each pair gives one backslash and
// one left over makes the quote an ordinary character. A quote left open runs to the end of the
// line. Blanks before the program are passed over.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace platform

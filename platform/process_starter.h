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

} // namespace platform

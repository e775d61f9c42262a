#pragma once

#include <string>

#include <QProcess>

namespace testsupport {

// The real mox-engine as a child process on a prefix of the test's, as the end-to-end tests run it
// beside the window: the test's environment with MOXDESK_PREFIX set, its output and errors together.
class EngineProcess
{
  public:
    // Starts program on prefix; gives false, with why in error(), when it does not start.
    bool start(const std::string& program, const std::string& prefix, int waitMs);
    // Stops it with SIGTERM; gives false when it did not end within waitMs, and then kills it.
    bool stop(int waitMs);
    std::string error() const { return m_process.errorString().toStdString(); }
    // What it printed so far.
    std::string output() { return m_process.readAll().toStdString(); }

  private:
    QProcess m_process;
};

} // namespace testsupport

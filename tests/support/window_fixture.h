#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_services.h"
#include "window/main_window.h"

namespace windowtest {

// Remembers the programs it was asked to start and starts none.
class RecordingProcessStarter : public platform::ProcessStarter
{
  public:
    struct Start
    {
        std::string commandLine;
        std::string argument;
    };

    void start(const std::string& commandLine, const std::string& argument) override
    {
        if (m_failing)
            throw platform::Failure(platform::FailureKind::NotFound, "Cannot start " + commandLine);
        m_starts.push_back({commandLine, argument});
    }
    const std::vector<Start>& starts() const { return m_starts; }
    // Makes every later start fail, as for a program that does not exist.
    void setFailing(bool failing) { m_failing = failing; }

  private:
    std::vector<Start> m_starts;
    bool m_failing = false;
};

using testsupport::Entries;

// A window over a prefix of its own: drive C: in a temporary folder, the program's directory C:\Prog,
// a clock and process starter the test controls, and message boxes answered in advance. Files are
// made and read byte by byte on the host.
class WindowTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    WindowTest() { write("Prog/.keep", ""); }

    // A location databank with every key (the engine's directories under C:\MOX, the listing command
    // "lister --quiet"), the settings databank and a cluster-nodes directory of nodeFiles.
    void writeCluster(const std::vector<std::string>& nodeFiles,
                      const std::string& description = "Desk One") const;
    std::string programLog() const { return exists("Prog/MOXDESK.LOG") ? read("Prog/MOXDESK.LOG") : ""; }

    platform::Services services() { return {m_drives, m_files, m_clock, m_environment, m_processes}; }
    // Creates the window without loading it.
    window::Window& makeWindow();
    // Creates the window and runs its load handling.
    window::Window& startWindow();

    // The window's control of that object name, or nullptr.
    template <typename Control> Control* control(const char* name) const
    {
        return m_window->findChild<Control*>(QString::fromLatin1(name));
    }

    testsupport::FakeClock m_clock;
    testsupport::FakeEnvironment m_environment;
    RecordingProcessStarter m_processes;
    databank::Data m_data{services()};
    testsupport::FakeDialogs m_dialogs;
    std::unique_ptr<window::Window> m_window;
};

} // namespace windowtest

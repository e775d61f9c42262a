#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>

#include "databank/data.h"
#include "tests/support/host_prefix.h"
#include "window/dialogs.h"

namespace window {
class Window;
}

namespace windowbench {

// Answers every message box with OK at once, and closes every other question unanswered.
class NoDialogs : public window::Dialogs
{
  public:
    int show(const std::string&, int, const std::string&) override { return window::button::Ok; }
    std::optional<std::size_t> choose(const std::string&, const std::vector<std::string>&,
                                      const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> askText(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
};

// The real mox-engine (the program at engine) as a child process and MOXDESK's window in this
// process, offscreen, on a prefix of their own: node "node-a" has a drive C: that is the host folder
// driveC. Once constructed, the window is shown and has asked for the listing of C:.
class EngineDesk
{
  public:
    EngineDesk(const std::string& engine, const std::string& driveC);
    ~EngineDesk();
    EngineDesk(const EngineDesk&) = delete;
    EngineDesk& operator=(const EngineDesk&) = delete;

    window::Window& window() { return *m_window; }
    // Runs the window's events until done holds, waking at least every millisecond; throws, with the
    // engine's log, when it does not within a minute. what names what was awaited.
    void waitUntil(const std::function<bool()>& done, const std::string& what);
    // The value of key in the databank, read as a program apart from the window reads it.
    std::string query(const std::string& databank, const std::string& key)
    {
        return m_reading.Query(databank, key);
    }

  private:
    std::string hostC(const std::string& relative) const;
    void write(const std::string& relative, const std::string& bytes) const;

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    databank::Data m_reading{m_host.services()};
    NoDialogs m_dialogs;
    QProcess m_engine;
    std::unique_ptr<window::Window> m_window;
};

// Handles what the window has pending, such as a watch's word of a changed databank and the tick or
// look it calls for, so that none of it runs inside what is timed next: a few rounds, each until
// nothing is left, with a pause between for words still on their way.
void settle();

// The main of a benchmark program with windows: the application object (offscreen unless the
// environment names a platform), then every benchmark registered.
int runWindowBenchmarks(int argc, char** argv);

} // namespace windowbench

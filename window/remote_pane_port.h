#pragma once

#include <cstdint>
#include <string>

#include "engine_link/window_port.h"

namespace platform {
class Clock;
}

namespace window {

class Dialogs;
class ProgramLog;
struct Controls;
struct WindowState;

// The window as the return databank's poll tick and Refresh button see it: the Remote pane's two
// lists, CurrentRemoteDir, the message boxes and the program log.
class RemotePanePort : public engine_link::WindowPort
{
  public:
    RemotePanePort(Controls& controls, WindowState& state, ProgramLog& log, Dialogs& dialogs,
                   const platform::Clock& clock);

    std::string returnFilePath() const override;
    void setCurrentRemoteDir(const std::string& directory) override;
    int remoteFileCount() const override;
    int remoteDirectoryCount() const override;
    void clearRemoteFiles() override;
    void clearRemoteDirectories() override;
    void appendRemoteFiles(const std::vector<std::string>& names) override;
    void appendRemoteDirectories(const std::vector<std::string>& names) override;
    int showMessage(const std::string& text, std::int32_t style, const std::string& title) override;
    void log(std::string_view line) override;
    void processEvents() override;
    bool eventsDue() override;
    void showListingPlace(const std::string& node, const std::string& directory) override;
    void showFillProgress(std::int64_t shown, std::int64_t total) override;
    bool listingAwaited() const override;
    void tellFailure(const std::string& text) override;
    // Another node than the one on show was picked: its lists, the file clicked last and the node on
    // show go, and the status bar says which listing is awaited, until a listing comes.
    void awaitListing(const std::string& node);
    // Tells the port that the window's events were handled just now: a tick starts from the event
    // loop, with nothing pending, and its lists fill for a frame before events fall due.
    void eventsHandled();

  private:
    Controls& m_controls;
    WindowState& m_state;
    ProgramLog& m_log;
    Dialogs& m_dialogs;
    const platform::Clock& m_clock;
    double m_eventsHandledAt = 0; // monotonic seconds when the window's events were last handled
    int m_questionsSinceClockReading = 0;
};

} // namespace window

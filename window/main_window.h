#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "databank/data.h"
#include "platform/services.h"
#include "window/dialogs.h"
#include "window/failure_report.h"
#include "window/program_log.h"
#include "window/remote_pane.h"
#include "window/window_size.h"

namespace window {

class Commands;
class LocalPane;
class PathBoxes;
class StatusBar;
class TransfersWindow;

// MOXDESK's one window: the menu bar, the path boxes, the Local pane on the left, the Remote pane on
// the right, the status bar under both, and the program log they write to. It starts them up, keeps its size
// and place and what was on show for the next start, and passes Upload and Compare, whose buttons stand in
// the Local pane, to the Remote pane. Its handlers run on the window's thread, one after the other.
class Window : public QWidget
{
    Q_OBJECT

  public:
    Window(databank::Data& bank, platform::Services services, Dialogs& dialogs, QWidget* parent = nullptr);
    ~Window() override;

    // The load handling: the start-up sequence. Called once, before the window is first shown.
    void load();

    const RemoteState& state() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The window's size (window_size.cpp).
    // Puts the window where it was when last closed, when that was kept.
    void restorePlacement();
    // Keeps the window's size and place for the next start.
    void keepPlacement();
    // Where the window's place is kept.
    std::string placementDatabank() const;

    // Keeps what is on show for the next start (last_shown.h).
    void keepWhatIsShown();

    // The commands of the menu bar and the keys, each carried out in the pane that has the focus.
    enum class Pane { Local, Remote };
    void connectCommands();
    // The pane that holds the focus, or held it last; the Local pane before either has.
    Pane focusedPane() const;
    // The pane that holds widget, if any.
    std::optional<Pane> paneOf(const QWidget* widget) const;

    databank::Data& m_data;
    platform::Services m_services;
    Dialogs& m_dialogs;
    // The layout's size: where the window opens and the least it takes.
    QSize m_startingSize;
    Stretch m_stretch;
    ProgramLog m_log;
    // Every guarded step of the window's handlers that fails is said here, for as long as it lives,
    // from the panes' first steps on: what fails while the window is built is said once load() has
    // opened the log, the status bar listening by then.
    FailureReport m_failures{m_log, FailureReport::Saying::FromReady};
    engine_link::FailuresHeardBy m_hearing{m_failures};
    StatusBar* m_status = nullptr;
    LocalPane* m_local = nullptr;
    RemotePane* m_remote = nullptr;
    TransfersWindow* m_transfers = nullptr;
    Commands* m_commands = nullptr;
    PathBoxes* m_paths = nullptr;
    Pane m_lastPane = Pane::Local;
    // Follows the application's focus while the panes stand: ended before they go.
    QMetaObject::Connection m_focusFollowing;
};

} // namespace window

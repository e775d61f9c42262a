#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "databank/data.h"
#include "engine_link/engine_status.h"
#include "engine_link/guarding.h"
#include "engine_link/return_poller.h"
#include "platform/services.h"
#include "protocol/request.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/last_shown.h"
#include "window/program_log.h"
#include "window/remote_pane_port.h"
#include "window/return_watch.h"
#include "window/window_size.h"

namespace window {

class LocalFolderWatch;
class MachineDialog;
class TransfersWindow;

// The handlers run their steps through the engine link's guarded-step helpers, as the poll tick does.
using engine_link::guarded;
using engine_link::guardedTest;

// What the window keeps for as long as it lives, beside its controls.
struct WindowState
{
    std::string ReturnFilePath;   // databank name of the return databank; set once at start-up
    std::string LocalDescription; // the local node's description; set once at start-up
    std::string CurrentRemoteDir; // the remote directory on show; empty until a listing is shown
    // The node whose listing is on show: every remote command acts on it, whatever the node box
    // says. Empty while no listing is on show (before the first one, and after another node was
    // picked until its listing comes).
    std::string CurrentRemoteNode;
    // The node picked last whose listing has not come yet; empty when none is awaited.
    std::string AwaitedNode;

    // An entry of the remote directory on show, as requests name it. Textual: the engine writes a
    // drive's top as "C:", so the "\" always goes between, and every byte of both stays.
    std::string remotePathOf(const std::string& name) const { return CurrentRemoteDir + "\\" + name; }
    // A path typed into RFilename as the commands take it: a bare name or a relative path is in the
    // directory on show, as the local pane takes its name box (basics::resolveTypedName).
    std::string remotePathTyped(const std::string& typed) const;
};

// MOXDESK's one window: the Local pane on the left, the Remote pane on the right. Its handlers run
// on the window's thread, one after the other.
class Window : public QWidget
{
    Q_OBJECT

  public:
    Window(databank::Data& bank, platform::Services services, Dialogs& dialogs, QWidget* parent = nullptr);

    // The load handling: the start-up sequence. Called once, before the window is first shown.
    void load();

    const WindowState& state() const { return m_state; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showCurrentLocalDirectory();

    // Local pane (local_pane.cpp).
    void connectLocalPane();
    void onDriveChange();
    void onLDirListChange();
    void onLFileListClick();
    // The file selected in LFileList with its directory; the directory and "\" when none is.
    std::string SelectedLocalPath() const;
    // LFilename's text as the local commands, Upload and Compare take it: a name or relative path in
    // the directory on show.
    std::string localPathTyped() const;
    void onLPropertiesClick();
    void onLDeleteClick();
    // Rename and Copy: the same questions, then move or copy the selected file to LFilename's text.
    void moveOrCopyLocalFile(bool copy);
    // The local folder on show changed on disk: the lists read it again.
    void onLocalFolderChanged();

    // Remote file commands (remote_commands.cpp) and Compare (compare.cpp).
    void connectFileCommands();
    void onDownloadClick();
    void onUploadClick();
    void onRDeleteClick();
    // RCopy and RRename: the same refusal and question, then a request to copy or to rename.
    void copyOrRenameRemoteFile(bool copy);
    void onRPropertiesClick();
    void onCompareClick();

    // The machines of the cluster (machines.cpp).
    void connectMachines();
    void onAddMachine();
    void onEditMachine();
    void onRemoveMachine();
    // Opens the dialog; once it has saved its node, that node is shown.
    void openMachineDialog(MachineDialog* dialog);
    // Picks node in TargetComp, which asks for its listing, adding it among the entries by name first
    // when it is not there.
    void pickNode(const std::string& node);

    // Start-up (startup.cpp).
    // Adds a file name of the cluster-nodes directory to the node list, unless it names no node.
    void AddNodeEntry(const std::string& name);
    // Lets the window system catch up with what is pending.
    void processPendingEvents();

    // Remote navigation and the poll tick (remote_navigation.cpp).
    // A node was picked in TargetComp, by the user or by start-up.
    void onTargetCompClick();
    // A directory was picked in RDirList.
    void onRDirListClick();
    // The Lower button: the parent of the directory on show.
    void onLowerClick();
    // A file was picked in RFileList.
    void onRFileListClick();
    // The node a remote command acts on: the node of the listing on show. When none is on show,
    // says so in a notice and gives nothing, and the command ends.
    std::optional<std::string> nodeOnShow();
    // Starts the listing command and asks the engine for the listing of directory on node.
    void requestListing(const std::string& directory, const std::string& node);
    // Writes a request for the engine, then says in the status bar whether an engine will take it.
    void sendRequest(const protocol::Request& request,
                     engine_link::Guarding guarding = engine_link::Guarding::Guarded);
    // Says in the program log and the status bar that request did not reach the engine whole.
    void tellRequestNotWritten(const protocol::Request& request, const std::string& cause);
    // Says in the program log and the status bar a step the window could not carry out.
    void tellFailure(const std::string& said);
    // RRefresh's poll tick.
    void onRRefreshTimer();
    // The return databank changed: a tick now, or, when one is under way, right after it.
    void onReturnChanged();
    // Looks at the engine and shows what it found.
    void showEngineState(bool requestJustWritten);
    // The Refresh button.
    void onForceRefreshClick();

    // The window's size (window_size.cpp).
    // Puts the window where it was when last closed, when that was kept.
    void restorePlacement();
    // Keeps the window's size and place for the next start.
    void keepPlacement();
    // Where the window's place is kept.
    std::string placementDatabank() const;

    // Where the last run left off (last_shown.cpp).
    // Picks the node last shown and asks for the directory last shown on it, when that node is still
    // offered; else picks the first node, which asks for its top.
    void pickStartingNode(const LastShown& last);
    // Shows the local folder last shown, when it is still there.
    void reopenLocalFolder(const std::string& folder);
    // Keeps what is on show for the next start.
    void keepWhatIsShown();

    databank::Data& m_data;
    platform::Services m_services;
    Dialogs& m_dialogs;
    Controls m_controls;
    // The layout's size: where the window opens and the least it takes.
    QSize m_startingSize;
    Stretch m_stretch;
    ProgramLog m_log;
    WindowState m_state;
    RemotePanePort m_remotePane{m_controls, m_state, m_log, m_dialogs, m_services.clock};
    engine_link::ReturnPoller m_poller{m_data, m_remotePane};
    engine_link::EngineWatch m_engineWatch{m_data};
    ReturnWatch* m_returnWatch = nullptr;
    LocalFolderWatch* m_localWatch = nullptr;
    TransfersWindow* m_transfers = nullptr;
    bool m_ticking = false;
    bool m_changedWhileTicking = false;
};

} // namespace window

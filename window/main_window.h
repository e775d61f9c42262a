#pragma once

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
#include "window/program_log.h"
#include "window/remote_pane_port.h"
#include "window/return_watch.h"
#include "window/window_size.h"

namespace window {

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

    // An entry of the remote directory on show, as requests name it. Textual: the engine writes a
    // drive's top as "C:", so the "\" always goes between, and every byte of both stays.
    std::string remotePathOf(const std::string& name) const { return CurrentRemoteDir + "\\" + name; }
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
    void onLPropertiesClick();
    void onLDeleteClick();
    // Rename and Copy: the same questions, then move or copy the selected file to LFilename's text.
    void moveOrCopyLocalFile(bool copy);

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
    void showNode(const std::string& node);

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
    // Starts the listing command and asks the engine for the listing of directory on node.
    void requestListing(const std::string& directory, const std::string& node);
    // Writes a request for the engine, then says in the status bar whether an engine will take it.
    void sendRequest(const protocol::Request& request,
                     engine_link::Guarding guarding = engine_link::Guarding::Guarded);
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
    TransfersWindow* m_transfers = nullptr;
    bool m_ticking = false;
    bool m_changedWhileTicking = false;
};

} // namespace window

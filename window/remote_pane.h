#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "engine_link/engine_status.h"
#include "engine_link/guarding.h"
#include "engine_link/return_poller.h"
#include "engine_link/window_port.h"
#include "platform/services.h"
#include "protocol/request.h"
#include "protocol/request_states.h"
#include "window/conflict_question.h"
#include "window/controls.h"
#include "window/dragged_entries.h"
#include "window/file_table.h"
#include "window/job_requests.h"

namespace databank {
class Data;
}

class QWidget;

namespace window {

class CompareWindow;
class Dialogs;
class FailureReport;
class Layout;
class LocalPane;
class MachineDialog;
class ProgramLog;
class ReturnWatch;
struct LastShown;

// What the Remote pane keeps for as long as it lives, beside its controls.
struct RemoteState
{
    std::string ReturnFilePath;   // databank name of the return databank; set once at start-up
    std::string LocalDescription; // the local node's description, as requests name it; set once at start-up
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

// The Remote pane: the listing the engine last gave of a node's directory (RFileList, RDirList), the
// node box TargetComp with the Machines menu, the name box RFilename and the remote quick commands,
// each a request to the engine. It is the window as the return databank's poll tick sees it
// (engine_link::WindowPort), and owns that tick. Download, Upload and Compare move files between it
// and the Local pane it is given. Its handlers run on the window's thread, one after the other.
class RemotePane : public QObject, public engine_link::WindowPort
{
    Q_OBJECT

  public:
    // Builds the pane's controls in holder, at their places in layout. Its requests and listings are
    // logged in log; steps it cannot carry out are said through failures.
    RemotePane(QWidget* holder, const Layout& layout, databank::Data& data, platform::Services services,
               Dialogs& dialogs, ProgramLog& log, FailureReport& failures, const LocalPane& local);

    const RemoteState& state() const { return m_state; }

    // Start-up, in this order.
    void setReturnFile(const std::string& path) { m_state.ReturnFilePath = path; }
    void setLocalDescription(const std::string& description) { m_state.LocalDescription = description; }
    // The listing in the return databank is not the one on show yet.
    void markListingUnseen();
    // Adds a file name of the cluster-nodes directory to the node box, unless it names no node.
    void addNodeEntry(const std::string& name);
    // Picks the node last shown and asks for the directory last shown on it, when that node is still
    // offered; else picks the first node, which asks for its top.
    void pickStartingNode(const LastShown& last);
    // Watches the return databank and starts the poll tick.
    void startPolling();

    // The order of the file list, kept across starts.
    void setFileOrder(const FileOrder& order);
    FileOrder fileOrder() const;
    // What is selected in the lists: files of RFileList and folders of RDirList, by the names the
    // listing gives them, for the commands that act on several at once.
    SourceEntries selection() const;
    // The selection while RFilename counts it, as LocalPane::selectionNamed.
    std::optional<SourceEntries> selectionNamed() const;
    // The selection as a drag carries it: full paths on the node on show.
    DraggedEntries draggedSelection() const;
    // Whether path names a folder RDirList shows.
    bool listsFolder(const std::string& path) const;

    // Upload and Compare, whose buttons stand in the Local pane. Upload copies what LFilename names
    // (a file or a folder) into the remote directory on show.
    void onUploadClick();
    // With two folders on show (no remote file picked since the listing came, and LFilename empty
    // or naming a local folder) a compare of those folders; else the compare of two files.
    void onCompareClick();
    // Asks the engine to compare localFolder with the remote directory on show, recursively, in the
    // compare window, which the answer fills at a poll tick.
    void compareFolders(const std::string& localFolder);
    // The compare window, once a folder compare was asked for; else nullptr.
    CompareWindow* compareWindow() const { return m_compareWindow; }

    const RemoteControls& controls() const { return m_controls; }
    // The commands of the keys and the menu bar (commands.h), and the path box.
    // Enter: the entry the keyboard is on in the list that has the focus, as a click on it.
    void open();
    // Asks for the listing of the directory typed into the path box, on the node on show: a full
    // path, or one read against the directory on show.
    void goTo(const std::string& typed);

    // The commands on entries of a folder, each one job: the local sources in localFolder copied
    // into the remote directory on show, the remote sources in remoteFolder into the local folder on
    // show, and the remote sources deleted after a question. A single file is asked about before
    // it would replace a target the lists know of; anything else meets what stands in the job's
    // answer (onTransferFinished).
    // A move (protocol::Action::Move) takes each source away once its copy stands whole.
    void upload(const std::string& localFolder, const SourceEntries& sources,
                protocol::Action action = protocol::Action::Copy);
    void download(const std::string& remoteFolder, const SourceEntries& sources,
                  protocol::Action action = protocol::Action::Copy);
    // F6: what Upload or Download would take, moved to the other pane's folder on show.
    void moveToNode();
    void moveToLocal();
    void deleteRemote(const std::string& remoteFolder, const SourceEntries& sources);

  public slots:
    // Asks for a name and has the engine make that folder in the directory on show.
    void onNewFolder();
    // A transfer finished: a job of the window's that stopped for targets that stand is offered to
    // be sent again, replacing or skipping them.
    void onTransferFinished(const protocol::RequestState& finished);

  public:
    // engine_link::WindowPort: the poll tick's and the Refresh button's view of the window.
    std::string returnFilePath() const override;
    void setCurrentRemoteDir(const std::string& directory) override;
    int remoteFileCount() const override;
    int remoteDirectoryCount() const override;
    void clearRemoteFiles() override;
    void clearRemoteDirectories() override;
    void appendRemoteFiles(const std::vector<engine_link::ListedEntry>& files) override;
    void remoteListsFilled() override;
    void appendRemoteDirectories(const std::vector<std::string>& names) override;
    int showMessage(const std::string& text, std::int32_t style, const std::string& title) override;
    void log(std::string_view line) override;
    void processEvents() override;
    bool eventsDue() override;
    void showListingPlace(const std::string& node, const std::string& directory) override;
    void showFillProgress(std::int64_t shown, std::int64_t total) override;
    bool listingAwaited() const override;
    void tellFailure(const std::string& text) override;

  signals:
    // What the status bar shows of the pane: the node and directory of the listing on show, the
    // node whose listing the emptied lists await, that node's listing missing (a message came
    // instead), how far a refresh has filled the lists, the engine's state, and a notice.
    void listingShown(const std::string& node, const std::string& directory);
    void awaitingListing(const std::string& node);
    void listingMissing(const std::string& node);
    void listsFilling(std::int64_t shown, std::int64_t total);
    void engineStateFound(const std::string& text);
    void notice(const std::string& text);

  private:
    void build(QWidget* holder, const Layout& layout);

    // Navigation and the poll tick (remote_pane.cpp).
    // A node was picked in TargetComp, by the user or by start-up.
    void onTargetCompClick();
    // A directory was picked in RDirList.
    void onRDirListClick();
    // The Lower button: the parent of the directory on show.
    void onLowerClick();
    // A file was picked in RFileList.
    void onRFileListClick();
    // The selection changed: with several entries selected the name box says how many.
    void onRemoteSelectionChange();
    // Another node than the one on show was picked: its lists, the file clicked last and the node on
    // show go, and the status bar says which listing is awaited, until a listing comes.
    void awaitListing(const std::string& node);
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
    // RRefresh's poll tick.
    void onRRefreshTimer();
    // The tick's look for the answer to a folder compare the compare window awaits.
    void takeCompareAnswer();
    // The return databank changed: a tick now, or, when one is under way, right after it.
    void onReturnChanged();
    // Tells that the window's events were handled just now: a tick starts from the event loop, with
    // nothing pending, and its lists fill for a frame before events fall due.
    void eventsHandled();
    // Looks at the engine and shows what it found.
    void showEngineState(bool requestJustWritten);
    // The Refresh button.
    void onForceRefreshClick();

    // File commands (remote_commands.cpp).
    void connectFileCommands();
    void onDownloadClick();
    void onRDeleteClick();
    // The copies or moves of sources between places, as few jobs as hold them; overwrite: the user
    // said Yes to replacing the target of this very request.
    void sendJobs(protocol::Action action, const JobPlaces& places, const SourceEntries& sources,
                  bool overwrite);
    // The folder of the listing on show that RFilename names, when it names one.
    std::optional<PlacedEntry> remoteFolderTyped() const;
    // Upload's and moveToNode's sources: the local selection LFilename counts, or what it names.
    void uploadChosen(protocol::Action action);
    // RCopy and RRename: the same refusal and question, then a request to copy or to rename.
    void copyOrRenameRemoteFile(bool copy);
    void onRPropertiesClick();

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

    QWidget* m_holder;
    databank::Data& m_data;
    platform::Services m_services;
    Dialogs& m_dialogs;
    ProgramLog& m_log;
    FailureReport& m_failures;
    const LocalPane& m_local;
    RemoteControls m_controls;
    RemoteState m_state;
    SentJobs m_sentJobs;
    engine_link::ReturnPoller m_poller{m_data, *this};
    engine_link::EngineWatch m_engineWatch{m_data};
    ReturnWatch* m_returnWatch = nullptr;
    CompareWindow* m_compareWindow = nullptr;
    bool m_ticking = false;
    bool m_changedWhileTicking = false;
    double m_eventsHandledAt = 0; // monotonic seconds when the window's events were last handled
    int m_questionsSinceClockReading = 0;
};

} // namespace window

#include "window/remote_pane.h"

#include <algorithm>

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "databank/text.h"
#include "engine_link/listed_file.h"
#include "engine_link/request.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "protocol/location.h"
#include "protocol/return_databank.h"
#include "window/dialogs.h"
#include "window/failure_report.h"
#include "window/last_shown.h"
#include "window/list_controls.h"
#include "window/pane_layout.h"
#include "window/program_log.h"
#include "window/return_watch.h"

namespace window {

using engine_link::guarded;

namespace {

constexpr int PollInterval = 1000; // ms

// About one frame of a 60 Hz screen: clicks and the filling lists keep up with the eye.
constexpr double EventInterval = 0.016;
// Asked after every entry of a listing, the clock would cost more than the entry: it is read at
// every so many questions, a few microseconds apart.
constexpr int QuestionsPerClockReading = 32;

// Nodes are named as the engine finds them: blanks around the name and letter case do not count.
bool sameNode(const std::string& a, const std::string& b)
{
    return databank::equalsIgnoringCase(databank::trimBlanks(a), databank::trimBlanks(b));
}

// The directory above a remote one: everything before its last backslash, or the directory itself
// when it has none ("C:").
std::string parentDirectory(const std::string& directory)
{
    const auto cut = directory.rfind('\\');
    return cut == std::string::npos ? directory : directory.substr(0, cut);
}

} // namespace

std::string RemoteState::remotePathTyped(const std::string& typed) const
{
    return basics::resolveTypedName(CurrentRemoteDir, typed);
}

RemotePane::RemotePane(QWidget* holder, const Layout& layout, databank::Data& data,
                       platform::Services services, Dialogs& dialogs, ProgramLog& log,
                       FailureReport& failures, const LocalPane& local)
    : QObject(holder), m_holder(holder), m_data(data), m_services(services), m_dialogs(dialogs), m_log(log),
      m_failures(failures), m_local(local)
{
    build(holder, layout);
    m_returnWatch = new ReturnWatch(m_services, this);
    connect(m_controls.TargetComp, &DropDownList::clicked, this, &RemotePane::onTargetCompClick);
    connect(m_controls.RDirList, &ListBox::clicked, this, &RemotePane::onRDirListClick);
    connect(m_controls.Lower, &QPushButton::clicked, this, &RemotePane::onLowerClick);
    connect(m_controls.RFileList, &FileTable::clicked, this, &RemotePane::onRFileListClick);
    connect(m_controls.RFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RemotePane::onRemoteSelectionChange);
    connect(m_controls.RDirList, &QListWidget::itemSelectionChanged, this,
            &RemotePane::onRemoteSelectionChange);
    // A selection started anew in one list ends the other's.
    connect(m_controls.RFileList, &FileTable::selectionRestarted, m_controls.RDirList,
            &QListWidget::clearSelection);
    connect(m_controls.RDirList, &ListBox::selectionRestarted, m_controls.RFileList,
            &FileTable::clearSelection);
    connect(m_controls.RRefresh, &QTimer::timeout, this, &RemotePane::onRRefreshTimer);
    connect(m_controls.ForceRefresh, &QPushButton::clicked, this, &RemotePane::onForceRefreshClick);
    connect(m_returnWatch, &ReturnWatch::changed, this, &RemotePane::onReturnChanged);
    connectFileCommands();
    connectMachines();
}

void RemotePane::build(QWidget* holder, const Layout& layout)
{
    RemoteControls& c = m_controls;
    c.Frame2 = layout.frame(holder, "Frame2", "Remote", {5280, 0, 5175, 4575}, RightHalf);
    c.Label4 = layout.label(c.Frame2, "Label4", "Files:", {120, 240, 2295, 255});
    c.RFileList = layout.place(new FileTable(c.Frame2), "RFileList", {120, 480, 2295, 1815}, LeftHalf);
    c.Label6 = layout.label(c.Frame2, "Label6", "Directoriy links:", {2520, 240, 2175, 255}, OverRightHalf);
    c.Lower = layout.pictureButton(c.Frame2, "Lower", "lower", "Click to go to lower directory",
                                   {4680, 240, 375, 255}, TopRightCorner);
    c.RDirList = layout.place(new ListBox(c.Frame2), "RDirList", {2520, 480, 2535, 1815}, RightHalf);
    c.RDirList->setToolTip(QStringLiteral("Click a direcory to browse to it"));
    c.Label8 = layout.label(c.Frame2, "Label8", "(New) Path\\Filename:", {120, 2520, 4935, 255},
                            UnderListsFullWidth);
    c.RFilename =
        layout.textBox(c.Frame2, "RFilename", "C:\\Dummy.txt", {120, 2760, 4935, 285}, UnderListsFullWidth);
    c.Label5 = layout.label(c.Frame2, "Label5", "Node:", {120, 3120, 2295, 255}, UnderLists);
    // Right of the label, between the name box and the node box, and flush with the node box's right.
    c.Machines =
        layout.place(new QToolButton(c.Frame2), "Machines", {3600, 3075, 1455, 270}, UnderListsAtRight);
    c.Machines->setText(QStringLiteral("Machines…"));
    c.Machines->setToolTip(QStringLiteral("Add, edit or remove a machine of the cluster"));
    c.TargetComp =
        layout.place(new DropDownList(c.Frame2), "TargetComp", {120, 3360, 4935, 315}, UnderListsFullWidth);
    c.Frame4 =
        layout.frame(c.Frame2, "Frame4", "Quick commands", {120, 3720, 4935, 735}, UnderListsFullWidth);
    std::tie(c.RProperties, c.RCopy, c.RDelete, c.RRename) = fileButtons(c.Frame4, layout, "R", "remote");
    c.ForceRefresh =
        layout.button(c.Frame4, "ForceRefresh", "Refresh", "Refresh above boxes", {2280, 240, 1215, 375});
    c.Download =
        layout.button(c.Frame4, "Download", "Download", "Dowload remote file", {3600, 240, 1215, 375});

    c.RRefresh = new QTimer(c.Frame2);
    c.RRefresh->setObjectName(QStringLiteral("RRefresh"));
    c.RRefresh->setInterval(PollInterval);
}

void RemotePane::markListingUnseen()
{
    try {
        engine_link::markListingUnseen(m_data, m_state.ReturnFilePath);
    } catch (const platform::Failure& failure) {
        m_failures.say(
            engine_link::flagNotSetText(protocol::return_key::Old, m_state.ReturnFilePath, failure.what()));
    }
}

void RemotePane::addNodeEntry(const std::string& name)
{
    switch (protocol::classifyNodeFile(name)) {
    case protocol::NodeFileKind::Blank:
        m_log.write("1 - Found blank entry");
        break;
    case protocol::NodeFileKind::DirCheck:
        m_log.write("1 - Found dircheck file");
        break;
    case protocol::NodeFileKind::LocalNode:
        m_log.write("1 - Found local node file");
        break;
    case protocol::NodeFileKind::Node:
        // The box offers the nodes by name, while the log keeps the directory's order.
        m_controls.TargetComp->addNodeByName(name);
        m_log.write("1 - Found and added node: " + name);
        break;
    }
}

void RemotePane::pickStartingNode(const LastShown& last)
{
    const std::vector<std::string> nodes = entriesOf(*m_controls.TargetComp);
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const std::string& node) {
        return basics::equalsIgnoringCase(databank::trimBlanks(node), databank::trimBlanks(last.node));
    });
    if (last.remoteDirectory.empty() || found == nodes.end()) {
        if (!nodes.empty())
            m_controls.TargetComp->pick(0);
        return;
    }
    {
        // The box's click handling would ask for the node's top directory.
        const QSignalBlocker quiet(m_controls.TargetComp);
        m_controls.TargetComp->pick(static_cast<int>(found - nodes.begin()));
    }
    awaitListing(m_controls.TargetComp->text());
    requestListing(last.remoteDirectory, m_controls.TargetComp->text());
}

void RemotePane::startPolling()
{
    guarded([&] { m_returnWatch->watch(m_data.ResolvePath(m_state.ReturnFilePath)); });
    m_log.flush();
    guarded([&] { m_controls.RRefresh->start(); });
}

// A node pick always starts at the node's top directory, whatever was shown before. Another node's
// lists may not stay beside the name picked: a command would then act on a node other than the one
// the box names. They go until the new node's listing comes.
void RemotePane::onTargetCompClick()
{
    const std::string node = m_controls.TargetComp->text();
    guarded([&] {
        if (!sameNode(node, m_state.CurrentRemoteNode))
            awaitListing(node);
    });
    requestListing("C:", node);
}

// The directory clicked is one of the listing on show, so it is asked of that listing's node.
void RemotePane::onRDirListClick()
{
    std::string directory;
    guarded([&] { directory = m_state.remotePathOf(m_controls.RDirList->text()); });
    requestListing(directory, m_state.CurrentRemoteNode);
}

void RemotePane::requestListing(const std::string& directory, const std::string& node)
{
    guarded([&] { engine_link::startListingCommand(m_data, directory); });
    sendRequest(protocol::listingRequest(m_state.ReturnFilePath, node, directory),
                engine_link::Guarding::Guarded);
}

// Unlike the other navigation handlers this one stops at its first failure, and says so.
void RemotePane::onLowerClick()
{
    const std::string directory = parentDirectory(m_state.CurrentRemoteDir);
    try {
        engine_link::startListingCommand(m_data, directory);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The listing command could not be started for \"" + directory + "\".",
                    failure);
        return;
    }
    try {
        sendRequest(protocol::listingRequest(m_state.ReturnFilePath, std::nullopt, directory),
                    engine_link::Guarding::Unguarded);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The request for the listing of \"" + directory + "\" could not be written.",
                    failure);
    }
}

void RemotePane::onRFileListClick()
{
    std::string name;
    guarded([&] { name = m_controls.RFileList->text(); });
    guarded([&] {
        const SourceEntries selected = selection();
        m_controls.RFilename->setBytes(selected.size() > 1 ? selectionText(selected)
                                                           : m_state.remotePathOf(name));
    });
    guarded([&] { m_controls.RFilename->setTag(name); });
}

// A selection of one is said by a pick, which names it.
void RemotePane::onRemoteSelectionChange()
{
    guarded([&] {
        const SourceEntries selected = selection();
        if (selected.size() > 1)
            m_controls.RFilename->setBytes(selectionText(selected));
    });
}

std::optional<SourceEntries> RemotePane::selectionNamed() const
{
    return countedIn(*m_controls.RFilename, selection());
}

SourceEntries RemotePane::selection() const
{
    SourceEntries selected = m_controls.RFileList->selectedEntries();
    for (std::string& folder : m_controls.RDirList->selectedEntries())
        selected.push_back({std::move(folder), true});
    return selected;
}

DraggedEntries RemotePane::draggedSelection() const
{
    DraggedEntries dragged{PaneSide::Remote, m_state.CurrentRemoteNode, {}};
    for (const SourceEntry& entry : selection())
        dragged.paths.push_back(m_state.remotePathOf(entry.name));
    return dragged;
}

bool RemotePane::listsFolder(const std::string& path) const
{
    const PlacedEntry placed = entryAt(path, true);
    if (m_state.CurrentRemoteNode.empty() || placed.folder != m_state.CurrentRemoteDir)
        return false;
    const std::vector<std::string> folders = entriesOf(*m_controls.RDirList);
    return std::find(folders.begin(), folders.end(), placed.entry.name) != folders.end();
}

void RemotePane::setFileOrder(const FileOrder& order)
{
    m_controls.RFileList->setOrder(order);
}

FileOrder RemotePane::fileOrder() const
{
    return m_controls.RFileList->order();
}

std::optional<std::string> RemotePane::nodeOnShow()
{
    if (!m_state.CurrentRemoteNode.empty())
        return m_state.CurrentRemoteNode;
    const std::string awaited = m_state.AwaitedNode.empty() ? "the node picked" : m_state.AwaitedNode;
    m_dialogs.show("No remote listing is on show yet.\r\nWait for the listing of " + awaited +
                       ", then pick the file again.",
                   style::Ok + style::Information, "MOXDESK");
    return std::nullopt;
}

// A request that did not reach the engine whole is said in the log and the status bar, and the
// engine's state is not told as if it had one more request to take.
void RemotePane::sendRequest(const protocol::Request& request, engine_link::Guarding guarding)
{
    engine_link::WrittenRequest written;
    try {
        written = engine_link::writeRequest(m_data, request, guarding);
    } catch (const platform::Failure& failure) {
        tellRequestNotWritten(request, failure.what());
        throw;
    }
    if (!written.whole())
        tellRequestNotWritten(request,
                              written.failure.empty() ? "no request file was made" : written.failure);
    else
        m_sentJobs.sent(written.name, request);
    showEngineState(written.whole());
}

void RemotePane::tellRequestNotWritten(const protocol::Request& request, const std::string& cause)
{
    m_failures.say(std::string("The ") + protocol::actionName(request.action) +
                   " request could not be written: " + cause);
}

// The log's lines reach its file at the end of every tick, so that it is whole between ticks.
void RemotePane::onRRefreshTimer()
{
    if (m_ticking)
        return;
    m_ticking = true;
    m_changedWhileTicking = false;
    const long heardBefore = m_failures.heardCount();
    eventsHandled();
    m_poller.tick();
    takeCompareAnswer();
    m_ticking = false;
    m_log.flush();
    guarded([&] { m_returnWatch->rearm(); });
    showEngineState(false);
    // A tick that ran through: a failure that comes again is news.
    if (m_failures.heardCount() == heardBefore)
        m_failures.clear();
    // A change seen while the tick filled the lists may be a newer listing than the one it showed,
    // which the tick then left marked new. It is looked at once the window has handled what came
    // meanwhile: looking while the lists fill would read the databank again for nothing.
    if (m_changedWhileTicking)
        QMetaObject::invokeMethod(this, &RemotePane::onReturnChanged, Qt::QueuedConnection);
}

// A change that brings an answer is shown at once.
void RemotePane::onReturnChanged()
{
    if (m_ticking) {
        m_changedWhileTicking = true;
        return;
    }
    if (m_poller.answerWaiting())
        onRRefreshTimer();
}

void RemotePane::showEngineState(bool requestJustWritten)
{
    guarded([&] {
        const engine_link::EngineState state = m_engineWatch.look();
        emit engineStateFound(
            engine_link::engineStatusText(state, m_services.clock.now(), requestJustWritten));
    });
}

// Unlike the poll tick this handler stops at its first failure, and says so.
void RemotePane::onForceRefreshClick()
{
    try {
        m_poller.forceRefresh();
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The listing in \"" + m_state.ReturnFilePath + "\" could not be marked for a refresh.",
                    failure);
    }
}

std::string RemotePane::returnFilePath() const
{
    return m_state.ReturnFilePath;
}

void RemotePane::setCurrentRemoteDir(const std::string& directory)
{
    m_state.CurrentRemoteDir = directory;
}

int RemotePane::remoteFileCount() const
{
    return m_controls.RFileList->count();
}

int RemotePane::remoteDirectoryCount() const
{
    return m_controls.RDirList->count();
}

// The list boxes raise their click handling only for picks, so emptying and filling them here
// never sends a request.
void RemotePane::clearRemoteFiles()
{
    m_controls.RFileList->clear();
}

void RemotePane::clearRemoteDirectories()
{
    m_controls.RDirList->clear();
}

void RemotePane::appendRemoteFiles(const std::vector<engine_link::ListedEntry>& files)
{
    std::vector<FileRow> rows;
    rows.reserve(files.size());
    for (const engine_link::ListedEntry& file : files)
        rows.push_back({file.name, false, file.byteSize, file.modified});
    m_controls.RFileList->addEntries(std::move(rows));
}

void RemotePane::remoteListsFilled()
{
    m_controls.RFileList->sortAgain();
}

void RemotePane::appendRemoteDirectories(const std::vector<std::string>& names)
{
    m_controls.RDirList->addEntries(names);
}

// A message that comes while a node's listing is awaited is most likely why it does not come: the
// status bar stops promising it.
int RemotePane::showMessage(const std::string& text, std::int32_t style, const std::string& title)
{
    if (!m_state.AwaitedNode.empty())
        emit listingMissing(m_state.AwaitedNode);
    return m_dialogs.show(text, style, title);
}

void RemotePane::log(std::string_view line)
{
    m_log.write(line);
}

void RemotePane::processEvents()
{
    QCoreApplication::processEvents();
    eventsHandled();
}

void RemotePane::eventsHandled()
{
    m_eventsHandledAt = m_services.clock.monotonicSeconds();
    m_questionsSinceClockReading = 0;
}

bool RemotePane::eventsDue()
{
    if (++m_questionsSinceClockReading < QuestionsPerClockReading)
        return false;
    m_questionsSinceClockReading = 0;
    return m_services.clock.monotonicSeconds() - m_eventsHandledAt >= EventInterval;
}

// The node box follows the listing on show, so that it never names another node than the one the
// commands act on. A listing without "CurrentNode" (an engine that does not write it) is taken for
// the node asked for last.
void RemotePane::showListingPlace(const std::string& node, const std::string& directory)
{
    std::string shown = node;
    if (shown.empty())
        shown = !m_state.AwaitedNode.empty()         ? m_state.AwaitedNode
                : !m_state.CurrentRemoteNode.empty() ? m_state.CurrentRemoteNode
                                                     : m_controls.TargetComp->text();
    m_state.CurrentRemoteNode = shown;
    m_state.AwaitedNode.clear();
    m_controls.TargetComp->showNode(shown);
    emit listingShown(shown, directory);
}

void RemotePane::tellFailure(const std::string& text)
{
    emit notice(text);
}

bool RemotePane::listingAwaited() const
{
    return !m_state.AwaitedNode.empty();
}

void RemotePane::awaitListing(const std::string& node)
{
    m_state.AwaitedNode = node;
    m_state.CurrentRemoteNode.clear();
    m_controls.RFileList->clear();
    m_controls.RDirList->clear();
    m_controls.RFilename->setTag("");
    emit awaitingListing(node);
}

void RemotePane::showFillProgress(std::int64_t shown, std::int64_t total)
{
    emit listsFilling(shown, total);
}

void RemotePane::open()
{
    if (m_controls.RDirList->hasFocus() && m_controls.RDirList->currentRow() >= 0) {
        m_controls.RDirList->setCurrentRow(m_controls.RDirList->currentRow());
        onRDirListClick();
    } else if (m_controls.RFileList->hasFocus()) {
        m_controls.RFileList->openCurrent();
    }
}

// A node's paths start at a drive's top, which the engine names "C:": a typed path is taken from
// there ("\data" on the drive on show, "D:data" at D's top), tidied as a path ("/" and ".." read).
void RemotePane::goTo(const std::string& typed)
{
    if (typed.empty())
        return;
    const std::optional<std::string> node = nodeOnShow();
    if (!node)
        return;
    const basics::WindowsPath directory = basics::WindowsPath(m_state.CurrentRemoteDir)
                                              .rooted()
                                              .resolved(basics::WindowsPath(typed))
                                              .rooted()
                                              .normalized();
    requestListing(directory.text(basics::WindowsPath::DriveRoot::BareDrive), *node);
}

} // namespace window

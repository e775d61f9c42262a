#include "window/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>

#include "basics/windows_path.h"
#include "engine_link/guarding.h"
#include "engine_link/transfers.h"
#include "protocol/location.h"
#include "window/commands.h"
#include "window/file_table.h"
#include "window/last_shown.h"
#include "window/list_controls.h"
#include "window/local_pane.h"
#include "window/pane_drops.h"
#include "window/pane_layout.h"
#include "window/path_boxes.h"
#include "window/status_bar.h"
#include "window/transfers_window.h"

namespace window {

using engine_link::guarded;

namespace {

// The strip of the path boxes, in twips: a text box's height and a little room around it.
constexpr int PathBoxesHeight = 375;
// The menu bar and the path boxes take the window's extra width; the panes' area takes all its growth.
constexpr Anchors AlongTheTop{0, 0, 1, 0};
constexpr Anchors Everywhere{0, 0, 1, 1};

// Lets the window system catch up with what is pending.
void processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace

Window::Window(databank::Data& bank, platform::Services services, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_data(bank), m_services(services), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("MOXDESK"));
    setWindowIcon(picture(QStringLiteral("moxdesk")));

    const Twips twips = Twips::ofScreen();
    m_commands = new Commands(this);
    QMenuBar* menuBar = m_commands->menuBar();
    // The panes and the status bar under them keep the layout's places and size inside an area of
    // their own, under the menu bar and the path boxes, which take extra height above it. The window
    // opens at that size and grows from there, never smaller.
    const QSize panesSize = twips.size(10470, 4920);
    const int menuHeight = menuBar->sizeHint().height();
    const int pathsHeight = twips.pixels(PathBoxesHeight);
    m_startingSize = panesSize + QSize(0, menuHeight + pathsHeight);
    setMinimumSize(m_startingSize);
    resize(m_startingSize);
    menuBar->setGeometry(0, 0, panesSize.width(), menuHeight);
    m_stretch.add(menuBar, AlongTheTop);
    auto* paths = new QWidget(this);
    paths->setObjectName(QStringLiteral("PathBoxes"));
    paths->setGeometry(0, menuHeight, panesSize.width(), pathsHeight);
    m_stretch.add(paths, AlongTheTop);
    auto* panes = new QWidget(this);
    panes->setObjectName(QStringLiteral("Panes"));
    panes->setGeometry(QRect(QPoint(0, menuHeight + pathsHeight), panesSize));
    m_stretch.add(panes, Everywhere);
    const Layout layout(twips, m_stretch);
    // Made in the order they stand, which is the order the keyboard walks them.
    m_paths = new PathBoxes(this);
    m_paths->buildLocal(paths, layout);
    m_local = new LocalPane(panes, layout, m_services, m_dialogs);
    m_paths->buildRemote(paths, layout);
    m_remote = new RemotePane(panes, layout, m_data, m_services, m_dialogs, m_log, m_failures, *m_local);
    m_status = layout.place(new StatusBar(panes), "StatusBar", {0, 4590, 10470, 330}, UnderListsFullWidth);
    m_paths->follow(*m_local, *m_remote);
    new PaneDrops(*m_local, *m_remote, m_dialogs, m_services, this);
    connectCommands();
    const auto showNotice = [this](const std::string& text) { m_status->showNotice(text); };
    connect(&m_failures, &FailureReport::notice, m_status, showNotice);
    connect(m_local, &LocalPane::notice, m_status, showNotice);
    connect(m_remote, &RemotePane::notice, m_status, showNotice);
    connect(m_remote, &RemotePane::listingShown, m_status, &StatusBar::showListingPlace);
    connect(m_remote, &RemotePane::awaitingListing, m_status, &StatusBar::showAwaitedListing);
    connect(m_remote, &RemotePane::listingMissing, m_status, &StatusBar::showMissingListing);
    connect(m_remote, &RemotePane::listsFilling, m_status, &StatusBar::showFillProgress);
    connect(m_remote, &RemotePane::engineStateFound, m_status, &StatusBar::showEngineState);
    connect(m_local->uploadButton(), &QPushButton::clicked, m_remote, &RemotePane::onUploadClick);
    connect(m_local->compareButton(), &QPushButton::clicked, m_remote, &RemotePane::onCompareClick);

    m_transfers = new TransfersWindow(m_data, m_services.clock, m_dialogs, this);
    connect(m_status, &StatusBar::transfersRequested, m_transfers, &TransfersWindow::open);
    m_transfers->showLocalCopies(m_local->copies());
    connect(m_transfers, &TransfersWindow::transferFinished, this,
            [this](const protocol::RequestState& request) {
                m_status->showNotice(engine_link::finishedText(request, m_remote->state().LocalDescription),
                                     engine_link::outcomeText(request));
            });
    // Asked once the Transfers window's poll has returned: a question waits in an event loop of its
    // own, where that poll's timer runs on.
    connect(m_transfers, &TransfersWindow::transferFinished, this,
            [this](const protocol::RequestState& request) {
                QMetaObject::invokeMethod(
                    m_remote, [remote = m_remote, request] { remote->onTransferFinished(request); },
                    Qt::QueuedConnection);
            });
}

// The panes go with the window's children, while the focus may still move among them.
Window::~Window()
{
    disconnect(m_focusFollowing);
}

const RemoteState& Window::state() const
{
    return m_remote->state();
}

void Window::load()
{
    std::string settings;
    std::vector<std::string> nodes;
    LastShown last;

    guarded([&] { m_log.openWhereWritable(m_services); });
    m_failures.ready();
    guarded([&] { processPendingEvents(); });
    guarded([&] { m_remote->setReturnFile(protocol::returnDatabank(m_data)); });
    guarded([&] { settings = protocol::clusterSettings(m_data); });
    guarded([&] { m_remote->setLocalDescription(protocol::localDescription(m_data, settings)); });
    guarded([&] { m_local->showDescription(state().LocalDescription); });
    guarded([&] { m_log.write("MOX return file: " + state().ReturnFilePath); });
    m_remote->markListingUnseen();
    guarded([&] { m_log.write("About to read OLM cluster nodes (1)"); });
    guarded([&] { processPendingEvents(); });
    guarded([&] {
        nodes = m_services.files.listFiles(basics::joinText(protocol::clusterNodesDirectory(m_data), "*"));
    });
    guarded([&] {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            m_remote->addNodeEntry(nodes[i]);
            if (i > 0)
                processPendingEvents();
        }
    });
    // Picking a node asks for its listing at once, inside this step: the node and directory on show
    // when the window was last closed, else the first node's top.
    guarded([&] { last = readLastShown(m_data, placementDatabank()); });
    guarded([&] { m_local->setFileOrder(last.localOrder); });
    guarded([&] { m_remote->setFileOrder(last.remoteOrder); });
    // The engine's states as they stand before the window's first request: whatever finishes from
    // now on is told, however soon (a job refused at once can end before the poll's first tick).
    guarded([&] { m_transfers->poll(); });
    guarded([&] { m_remote->pickStartingNode(last); });
    guarded([&] { m_log.write(""); });
    m_remote->startPolling();
    guarded([&] { restorePlacement(); });
    guarded([&] { m_local->reopenFolder(last.localDirectory); });
    // The keyboard starts in the local pane, the first the Tab key walks.
    guarded([&] { m_local->takeFocus(); });
}

void Window::keepWhatIsShown()
{
    keepLastShown(m_data, placementDatabank(),
                  {state().CurrentRemoteNode, state().CurrentRemoteDir, m_local->directory(),
                   m_local->fileOrder(), m_remote->fileOrder()});
}

// F5 copies to the other pane: from the Local pane an Upload, from the Remote pane a Download. F6
// moves, which within a pane is a rename for now. F7 and Insert/Space are not carried out here yet.
void Window::connectCommands()
{
    const LocalControls& local = m_local->controls();
    const RemoteControls& remote = m_remote->controls();
    for (QWidget* list :
         std::initializer_list<QWidget*>{local.LFileList, local.LDirList, remote.RFileList, remote.RDirList})
        m_commands->actInList(list);
    m_commands->nameKeysIn(local.Upload, Command::CopyToOtherPane);
    m_commands->nameKeysIn(remote.Download, Command::CopyToOtherPane);
    for (QPushButton* button : {local.LRename, remote.RRename})
        m_commands->nameKeysIn(button, Command::Rename);
    for (QPushButton* button : {local.LDelete, remote.RDelete})
        m_commands->nameKeysIn(button, Command::Delete);
    m_commands->nameKeysIn(remote.Lower, Command::UpOneFolder);
    m_commands->nameKeysIn(remote.ForceRefresh, Command::Refresh);

    // A command given from the menu finds the focus where it was; a pane keeps the commands while
    // the focus is on neither (on the menu bar, the status bar).
    m_focusFollowing = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (const std::optional<Pane> pane = paneOf(now))
            m_lastPane = *pane;
    });
    const auto inFocusedPane = [this](QAbstractButton* localButton, QAbstractButton* remoteButton) {
        return [this, localButton, remoteButton] {
            (focusedPane() == Pane::Local ? localButton : remoteButton)->click();
        };
    };
    connect(m_commands, &Commands::copyToOtherPane, this, inFocusedPane(local.Upload, remote.Download));
    connect(m_commands, &Commands::move, this, [this] {
        if (focusedPane() == Pane::Local)
            m_remote->moveToNode();
        else
            m_remote->moveToLocal();
    });
    connect(m_commands, &Commands::newFolder, this, [this] {
        if (focusedPane() == Pane::Local)
            m_local->onNewFolder();
        else
            m_remote->onNewFolder();
    });
    // The action acts only in the lists, so the focus is on the list to toggle in.
    connect(m_commands, &Commands::toggleSelection, this, [] {
        if (auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget()))
            toggleCurrentEntry(*list);
    });
    connect(m_commands, &Commands::rename, this, inFocusedPane(local.LRename, remote.RRename));
    connect(m_commands, &Commands::compareFolders, this,
            [this] { m_remote->compareFolders(m_local->directory()); });
    connect(m_commands, &Commands::deleteFiles, this, inFocusedPane(local.LDelete, remote.RDelete));
    connect(m_commands, &Commands::upOneFolder, this, [this, remote] {
        if (focusedPane() == Pane::Local)
            m_local->upOneFolder();
        else
            remote.Lower->click();
    });
    connect(m_commands, &Commands::open, this, [this] {
        if (focusedPane() == Pane::Local)
            m_local->open();
        else
            m_remote->open();
    });
    connect(m_commands, &Commands::refresh, this, [this, remote] {
        if (focusedPane() == Pane::Local)
            m_local->readAgain();
        else
            remote.ForceRefresh->click();
    });
    connect(m_commands, &Commands::switchPanes, this, [this, local, remote] {
        (focusedPane() == Pane::Local ? static_cast<QWidget*>(remote.RFileList) : local.LFileList)
            ->setFocus(Qt::TabFocusReason);
    });
}

Window::Pane Window::focusedPane() const
{
    return paneOf(QApplication::focusWidget()).value_or(m_lastPane);
}

std::optional<Window::Pane> Window::paneOf(const QWidget* widget) const
{
    if (widget == nullptr)
        return std::nullopt;
    if (widget == m_paths->localBox() || m_local->controls().LFrame->isAncestorOf(widget))
        return Pane::Local;
    if (widget == m_paths->remoteBox() || m_remote->controls().Frame2->isAncestorOf(widget))
        return Pane::Remote;
    return std::nullopt;
}

} // namespace window

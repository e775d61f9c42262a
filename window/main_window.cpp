#include "window/main_window.h"

#include <QCoreApplication>
#include <QPushButton>

#include "basics/windows_path.h"
#include "engine_link/guarding.h"
#include "engine_link/transfers.h"
#include "protocol/location.h"
#include "window/last_shown.h"
#include "window/local_pane.h"
#include "window/pane_layout.h"
#include "window/status_bar.h"
#include "window/transfers_window.h"

namespace window {

using engine_link::guarded;

namespace {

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
    // The panes and the status bar under them fill the window's whole given size, so that size is
    // kept free for them inside the window system's border and title bar. The window opens at the
    // layout's size and grows from there, never smaller.
    m_startingSize = twips.size(10470, 4920);
    setMinimumSize(m_startingSize);
    resize(m_startingSize);
    const Layout layout(twips, m_stretch);
    // Made in the order they stand, which is the order the keyboard walks them.
    m_local = new LocalPane(this, layout, m_services, m_dialogs);
    m_remote = new RemotePane(this, layout, m_data, m_services, m_dialogs, m_log, m_failures, *m_local);
    m_status = layout.place(new StatusBar(this), "StatusBar", {0, 4590, 10470, 330}, UnderListsFullWidth);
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
    connect(m_transfers, &TransfersWindow::transferFinished, this,
            [this](const protocol::RequestState& request) {
                m_status->showNotice(engine_link::finishedText(request, m_remote->state().LocalDescription),
                                     engine_link::outcomeText(request));
            });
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

} // namespace window

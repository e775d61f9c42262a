/*
 * Builds the path strip above the panes and keeps it in step with them. buildLocal and buildRemote
 * place the boxes through the shared Layout. follow() then fills the local box, copies each pane's
 * later showings into its boxes, and sends Enter in a box to its pane's goTo. Both build calls
 * must come before follow(), which uses the boxes they create.
 */
#include "window/path_boxes.h"

#include <QLabel>

#include "window/controls.h"
#include "window/display_text.h"
#include "window/local_pane.h"
#include "window/pane_layout.h"
#include "window/remote_pane.h"

namespace window {

namespace {

// Each pane's half of the strip follows its pane as the window grows; the node keeps its width.
constexpr Anchors OverLeftPane{0, 0, 0.5, 0};
constexpr Anchors AtRightPaneStart{0.5, 0, 0.5, 0};
constexpr Anchors OverRightPane{0.5, 0, 1, 0};

} // namespace

// The boxes line up with the name boxes of the panes under them.
void PathBoxes::buildLocal(QWidget* holder, const Layout& layout)
{
    m_localPath = layout.textBox(holder, "LPath", "", {120, 45, 4935, 285}, OverLeftPane);
    m_localPath->setToolTip(
        QStringLiteral("The local folder on show: type a folder and press Enter to go there"));
}

void PathBoxes::buildRemote(QWidget* holder, const Layout& layout)
{
    m_remoteNode = layout.label(holder, "RNode", "", {5400, 60, 1335, 255}, AtRightPaneStart);
    // The node is shown as plain text, so a name with markup characters is never read as rich
    // text.
    m_remoteNode->setTextFormat(Qt::PlainText);
    m_remotePath = layout.textBox(holder, "RPath", "", {6840, 45, 3495, 285}, OverRightPane);
    m_remotePath->setToolTip(
        QStringLiteral("The remote directory on show: type a directory and press Enter to go there"));
}

void PathBoxes::follow(LocalPane& local, RemotePane& remote)
{
    // The box takes the folder on show now; later folders arrive through folderShown.
    m_localPath->setBytes(local.directory());
    connect(&local, &LocalPane::folderShown, m_localPath, &TextBox::setBytes);
    // The pane is the connection's context, so the connection ends with the pane, and the lambda's
    // reference to it cannot outlive it.
    connect(m_localPath, &QLineEdit::returnPressed, &local,
            [this, &local] { local.goTo(m_localPath->bytes()); });

    connect(&remote, &RemotePane::listingShown, this, &PathBoxes::showRemote);
    connect(&remote, &RemotePane::awaitingListing, this,
            [this](const std::string& node) { showRemote(node, ""); });
    connect(m_remotePath, &QLineEdit::returnPressed, &remote,
            [this, &remote] { remote.goTo(m_remotePath->bytes()); });
}

void PathBoxes::showRemote(const std::string& node, const std::string& directory)
{
    m_remoteNode->setText(shownText(node));
    m_remoteNode->setToolTip(toolTipText(node));
    // The directory goes in through setBytes, the same call the local box uses for its folder.
    m_remotePath->setBytes(directory);
}

} // namespace window

/*
 * Wires drag and drop for both panes' file and directory lists. The constructor gives each list a
 * maker of drag data built from its pane's selection. It also tags each list's viewport with its
 * side and filters that viewport's events. eventFilter asks dropRequestFor what a drag means at
 * that side and accepts it or turns it away. On the final drop, act() groups the paths by folder
 * and hands each group to the pane that carries it out.
 */
#include "window/pane_drops.h"

#include <map>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>

#include "engine_link/guarding.h"
#include "window/dialogs.h"
#include "window/job_requests.h"
#include "window/list_controls.h"
#include "window/local_pane.h"
#include "window/remote_pane.h"

namespace window {

using engine_link::guardedTest;

namespace {

// A dynamic property on each watched viewport. eventFilter reads it to learn the side, and objects
// without it pass through untouched.
constexpr const char* SideProperty = "moxdeskPaneSide";

void acceptDrops(QAbstractItemView* list, PaneSide side, QObject* filter)
{
    list->setAcceptDrops(true);
    // Drag events reach the viewport, not the view itself, so the viewport must accept drops and
    // carry the filter.
    list->viewport()->setAcceptDrops(true);
    list->viewport()->setProperty(SideProperty, static_cast<int>(side));
    list->viewport()->installEventFilter(filter);
}

// The dropped paths by the folder each lies in, in the order first met: one job per folder.
std::vector<std::pair<std::string, SourceEntries>> byFolder(const std::vector<std::string>& paths,
                                                            const auto& isFolder)
{
    // Paths lying in folders A, B, A give two groups, A first with its two entries and then B. at
    // maps a folder to its index in groups, and an existing folder is found instead of added.
    std::vector<std::pair<std::string, SourceEntries>> groups;
    std::map<std::string, std::size_t> at;
    for (const std::string& path : paths) {
        const PlacedEntry placed = entryAt(path, isFolder(path));
        const auto [found, added] = at.emplace(placed.folder, groups.size());
        if (added)
            groups.emplace_back(placed.folder, SourceEntries{});
        groups[found->second].second.push_back(placed.entry);
    }
    return groups;
}

} // namespace

PaneDrops::PaneDrops(LocalPane& local, RemotePane& remote, Dialogs& dialogs, platform::Services services,
                     QObject* parent)
    : QObject(parent), m_local(local), m_remote(remote), m_dialogs(dialogs), m_services(services)
{
    const LocalControls& l = local.controls();
    const RemoteControls& r = remote.controls();
    // The lambdas read the selection when a drag starts, not when the panes are wired. An empty
    // selection yields no data, so no drag begins.
    const DragData localDrag = [this]() -> std::unique_ptr<QMimeData> {
        const DraggedEntries entries = m_local.draggedSelection();
        return entries.paths.empty() ? nullptr : dragDataFor(entries, &m_services.drives);
    };
    const DragData remoteDrag = [this]() -> std::unique_ptr<QMimeData> {
        const DraggedEntries entries = m_remote.draggedSelection();
        return entries.paths.empty() ? nullptr : dragDataFor(entries);
    };
    l.LFileList->setDragData(localDrag);
    l.LDirList->setDragData(localDrag);
    r.RFileList->setDragData(remoteDrag);
    r.RDirList->setDragData(remoteDrag);
    acceptDrops(l.LFileList, PaneSide::Local, this);
    acceptDrops(l.LDirList, PaneSide::Local, this);
    acceptDrops(r.RFileList, PaneSide::Remote, this);
    acceptDrops(r.RDirList, PaneSide::Remote, this);
}

// A drop refused in words is taken, so that its drop can say why; one that is not ours to take is
// turned away at once, and the desktop shows that.
bool PaneDrops::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant side = watched->property(SideProperty);
    const QEvent::Type type = event->type();
    if (!side.isValid() || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QObject::eventFilter(watched, event);
    // The cast holds because drag-enter, drag-move and drop events all derive from QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    const PaneSide at = static_cast<PaneSide>(side.toInt());
    const bool shift = drop->modifiers().testFlag(Qt::ShiftModifier);
    // The request is worked out afresh on every enter, move and drop, so the Shift state and
    // drives at that moment decide it.
    const DropRequest request = dropRequestFor(at, *drop->mimeData(), shift, m_services.drives);
    if (request.kind == DropRequest::Kind::Refused && request.refusal.empty()) {
        // Returning true after ignore() keeps the list's own drop handling from taking the drag.
        drop->ignore();
        return true;
    }
    drop->setDropAction(request.move ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
    // Enter and move only accept; the work is done once, on the drop.
    if (type == QEvent::Drop)
        act(request);
    return true;
}

void PaneDrops::act(const DropRequest& request)
{
    const protocol::Action action = request.move ? protocol::Action::Move : protocol::Action::Copy;
    switch (request.kind) {
    case DropRequest::Kind::Refused:
        m_dialogs.show(request.refusal, style::Ok + style::Exclamation, "MOXDESK");
        return;
    case DropRequest::Kind::Upload: {
        const auto isFolder = [this](const std::string& path) {
            // A folder test that fails counts as a file, so the drop still goes ahead.
            return guardedTest([&] { return m_services.files.isDirectory(path); }, false);
        };
        // One upload per source folder, each with that folder's entries.
        for (const auto& [folder, sources] : byFolder(request.paths, isFolder))
            m_remote.upload(folder, sources, action);
        return;
    }
    case DropRequest::Kind::Download: {
        // The remote pane acts on the node on show; paths of another node would name other files.
        if (request.node != m_remote.state().CurrentRemoteNode) {
            m_dialogs.show("The dragged entries lie on " + request.node + ", which is no longer on show.",
                           style::Ok + style::Exclamation, "MOXDESK");
            return;
        }
        // The paths name a folder only when the listing on show lists it.
        const auto isFolder = [this](const std::string& path) { return m_remote.listsFolder(path); };
        for (const auto& [folder, sources] : byFolder(request.paths, isFolder))
            m_remote.download(folder, sources, action);
        return;
    }
    case DropRequest::Kind::CopyHere:
        // Paths dropped here are passed on whole, without grouping by folder.
        m_local.copyHere(request.paths);
        return;
    }
}

} // namespace window

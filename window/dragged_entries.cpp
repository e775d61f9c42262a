/*
 * Packs dragged pane entries into drag data of the program's own type, unpacks them again, and
 * turns whatever lands on a pane into a DropRequest. The payload is a versioned QDataStream
 * record: layout version, a remote flag byte, the node, a path count and that many paths.
 * draggedEntriesIn rejects anything that does not read back whole and consistent. dropRequestFor
 * tries that type first and falls back to desktop file URLs, mapped to Windows paths through the
 * drive map.
 */
#include "window/dragged_entries.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "window/display_text.h"

namespace window {

namespace {

// Raised in the stream so that data of a later layout is never read as this one.
constexpr quint32 LayoutVersion = 1;
// The stream version is fixed, so writer and reader encode fields the same way whatever Qt version
// is running.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

QByteArray bytesField(const std::string& text)
{
    // Byte arrays carry each path's bytes exactly, including bytes that are not valid text in any
    // encoding.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string textOf(const QByteArray& field)
{
    return std::string(field.constData(), static_cast<std::size_t>(field.size()));
}

} // namespace

std::unique_ptr<QMimeData> dragDataFor(const DraggedEntries& entries, const platform::DriveMap* drives)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    // The side goes out as a 0 or 1 byte; the reader refuses any other value.
    out << LayoutVersion << static_cast<quint8>(entries.from == PaneSide::Remote) << bytesField(entries.node)
        << static_cast<quint32>(entries.paths.size());
    for (const std::string& path : entries.paths)
        out << bytesField(path);

    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(DraggedEntriesType), payload);
    // Remote entries get no URLs, and without a drive map local entries travel in the own type
    // alone.
    if (entries.from == PaneSide::Local && drives != nullptr) {
        QList<QUrl> urls;
        for (const std::string& path : entries.paths) {
            try {
                urls.push_back(QUrl::fromLocalFile(displayText(drives->toHost(path))));
            } catch (const platform::Failure&) {
                // A path no drive holds has no place on the desktop; the panes still take it.
            }
        }
        // Set even when empty, when no drive held any of the paths.
        data->setUrls(urls);
    }
    return data;
}

std::optional<DraggedEntries> draggedEntriesIn(const QMimeData& data)
{
    const QString type = QString::fromLatin1(DraggedEntriesType);
    if (!data.hasFormat(type))
        return std::nullopt;
    QDataStream in(data.data(type));
    in.setVersion(StreamVersion);
    quint32 version = 0;
    quint8 remote = 0;
    QByteArray node;
    quint32 count = 0;
    in >> version >> remote >> node >> count;
    // A truncated record leaves the stream in a failed status, which this check catches as well as
    // a foreign layout version.
    if (in.status() != QDataStream::Ok || version != LayoutVersion || remote > 1)
        return std::nullopt;
    DraggedEntries entries;
    entries.from = remote != 0 ? PaneSide::Remote : PaneSide::Local;
    entries.node = textOf(node);
    // The count comes from the data: paths are read one by one rather than reserved for.
    for (quint32 i = 0; i < count; ++i) {
        QByteArray path;
        in >> path;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        entries.paths.push_back(textOf(path));
    }
    // Trailing bytes, an empty path list, or a side that disagrees with the node refuse the whole
    // record. Local with node "n1" gives false == false and is refused; local with an empty node
    // gives false == true and is kept.
    if (!in.atEnd() || entries.paths.empty() || (entries.from == PaneSide::Remote) == entries.node.empty())
        return std::nullopt;
    return entries;
}

namespace {

DropRequest refused(std::string why = {})
{
    DropRequest request;
    request.refusal = std::move(why);
    return request;
}

// The local paths of the desktop's files: every URL must be a local file a drive holds.
DropRequest desktopFilesDropped(PaneSide side, const QMimeData& data, bool shiftHeld,
                                const platform::DriveMap& drives)
{
    DropRequest request;
    // Desktop files dropped on the local pane are copied; on the remote pane they are uploaded.
    request.kind = side == PaneSide::Remote ? DropRequest::Kind::Upload : DropRequest::Kind::CopyHere;
    request.move = shiftHeld;
    for (const QUrl& url : data.urls()) {
        // A single URL that is not local refuses the whole drop, and the paths gathered so far are
        // dropped with it.
        if (!url.isLocalFile())
            return refused("Only files of this computer can be dropped here: " +
                           bytesOf(url.toDisplayString()));
        const std::string host = bytesOf(url.toLocalFile());
        try {
            request.paths.push_back(drives.toWindows(host));
        } catch (const platform::Failure&) {
            return refused("No drive holds " + host);
        }
    }
    // A URL list with no entries is refused with no reason to show.
    if (request.paths.empty())
        return refused();
    return request;
}

} // namespace

DropRequest dropRequestFor(PaneSide side, const QMimeData& data, bool shiftHeld,
                           const platform::DriveMap& drives)
{
    // The own type is checked before URLs because local entries carry URLs too; a drag from the
    // local pane onto itself would otherwise read as desktop files and be copied onto their own
    // folder.
    if (auto entries = draggedEntriesIn(data)) {
        // A drop back onto the pane it came from is refused silently.
        if (entries->from == side)
            return refused();
        DropRequest request;
        request.kind = side == PaneSide::Remote ? DropRequest::Kind::Upload : DropRequest::Kind::Download;
        request.move = shiftHeld;
        request.node = std::move(entries->node);
        request.paths = std::move(entries->paths);
        return request;
    }
    if (data.hasUrls())
        return desktopFilesDropped(side, data, shiftHeld, drives);
    return refused();
}

} // namespace window

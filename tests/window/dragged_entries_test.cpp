/*
 * Tests window/dragged_entries.h. dragDataFor packs a DraggedEntries value into QMimeData,
 * draggedEntriesIn unpacks data of DraggedEntriesType, and dropRequestFor turns a drop into a
 * DropRequest from the pane it lands on, the data and the Shift state. The fixture also derives
 * testsupport::DriveC, whose write, hostC and m_drives place files under drive C on the host. The
 * tests cover a byte-exact round trip, file URLs for the desktop, refusal of damaged payloads, the
 * kinds of drop between panes, and drops from outside.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "tests/support/drive_c.h"
#include "window/display_text.h"
#include "window/dragged_entries.h"

// A drag between the panes carries the node and every byte of each path; a drop does what the pane
// it lands on is asked to, and takes nothing it cannot name exactly.

namespace {

using window::DraggedEntries;
using window::DropRequest;
using window::PaneSide;

class DraggedEntriesTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    std::unique_ptr<QMimeData> dragFrom(PaneSide side, std::vector<std::string> paths)
    {
        DraggedEntries entries;
        entries.from = side;
        entries.node = side == PaneSide::Remote ? "node-2" : "";
        entries.paths = std::move(paths);
        return window::dragDataFor(entries, &m_drives);
    }
};

TEST_F(DraggedEntriesTest, EveryByteOfNodeAndPathsComesBack)
{
    DraggedEntries entries;
    entries.from = PaneSide::Remote;
    // The node and the first path hold bytes that are not valid UTF-8, and the second path ends in
    // a blank; all must come back unchanged.
    entries.node = "n\xE9ode";
    entries.paths = {"C:\\a\\not utf-8 \xFF\xFE", "C:\\b\\=k ", "C:\\c"};
    // No drive map is passed here; only the private payload is read back.
    const auto data = window::dragDataFor(entries);
    const auto back = window::draggedEntriesIn(*data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->from, PaneSide::Remote);
    EXPECT_EQ(back->node, entries.node);
    EXPECT_EQ(back->paths, entries.paths);
}

TEST_F(DraggedEntriesTest, LocalEntriesGoToTheDesktopAsTheirHostFiles)
{
    write("dir/a.txt", "a");
    const auto data = dragFrom(PaneSide::Local, {"C:\\dir\\a.txt"});
    // Exactly one URL comes out for the one local path.
    ASSERT_EQ(data->urls().size(), 1);
    // The host path may lead through the drive's link; it names the very file.
    EXPECT_TRUE(
        std::filesystem::equivalent(window::bytesOf(data->urls().front().toLocalFile()), hostC("dir/a.txt")));
    // The same path dragged from the remote side yields no URLs at all.
    EXPECT_TRUE(dragFrom(PaneSide::Remote, {"C:\\dir\\a.txt"})->urls().isEmpty());
}

TEST_F(DraggedEntriesTest, DataOfOurTypeThatDoesNotReadWholeIsRefused)
{
    const auto good = dragFrom(PaneSide::Remote, {"C:\\a", "C:\\b"});
    // These are the raw bytes stored under the private type, which draggedEntriesIn parses.
    const QByteArray payload = good->data(window::DraggedEntriesType);
    const QByteArray damaged[] = {
        QByteArray(),
        payload.left(payload.size() - 1),       // a path cut short
        payload + QByteArray("\0", 1),          // bytes after the last path
        QByteArray(4, '\xFF') + payload.mid(4), // a layout of another version
    };
    for (const QByteArray& bytes : damaged) {
        QMimeData data;
        data.setData(window::DraggedEntriesType, bytes);
        // The hex dump shows which damaged form was wrongly accepted.
        EXPECT_FALSE(window::draggedEntriesIn(data).has_value()) << bytes.toHex().toStdString();
    }
}

struct DropCase
{
    const char* what;
    PaneSide onto;
    bool shift;
    DropRequest::Kind kind;
};

TEST_F(DraggedEntriesTest, WhatADropOfOurTypeAsks)
{
    const DropCase cases[] = {
        {"local onto remote uploads", PaneSide::Remote, false, DropRequest::Kind::Upload},
        {"with Shift it moves", PaneSide::Remote, true, DropRequest::Kind::Upload},
        {"local onto local does nothing", PaneSide::Local, false, DropRequest::Kind::Refused},
    };
    for (const DropCase& c : cases) {
        // Each case starts from a fresh local drag of the same two paths.
        const auto data = dragFrom(PaneSide::Local, {"C:\\a", "C:\\b"});
        const DropRequest request = window::dropRequestFor(c.onto, *data, c.shift, m_drives);
        EXPECT_EQ(request.kind, c.kind) << c.what;
        // A refused request's move and paths are left unchecked.
        if (c.kind != DropRequest::Kind::Refused) {
            EXPECT_EQ(request.move, c.shift) << c.what;
            EXPECT_EQ(request.paths, (std::vector<std::string>{"C:\\a", "C:\\b"})) << c.what;
        }
    }
    // A remote drag dropped on the local pane becomes a Download that carries the drag's node,
    // while a drop back onto the remote pane is refused.
    const auto remote = dragFrom(PaneSide::Remote, {"D:\\x"});
    const DropRequest download = window::dropRequestFor(PaneSide::Local, *remote, false, m_drives);
    EXPECT_EQ(download.kind, DropRequest::Kind::Download);
    EXPECT_EQ(download.node, "node-2");
    EXPECT_EQ(download.paths, std::vector<std::string>{"D:\\x"});
    EXPECT_EQ(window::dropRequestFor(PaneSide::Remote, *remote, false, m_drives).kind,
              DropRequest::Kind::Refused);
}

TEST_F(DraggedEntriesTest, FilesFromTheDesktopUploadOrCopyByTheirDrivePaths)
{
    write("in/one.txt", "1");
    QMimeData data;
    // A desktop drop carries a file URL of the host path; dropRequestFor maps it back through
    // m_drives to the drive path C:\in\one.txt.
    data.setUrls({QUrl::fromLocalFile(window::displayText(hostC("in/one.txt")))});

    const DropRequest upload = window::dropRequestFor(PaneSide::Remote, data, false, m_drives);
    EXPECT_EQ(upload.kind, DropRequest::Kind::Upload);
    EXPECT_EQ(upload.paths, std::vector<std::string>{"C:\\in\\one.txt"});
    // Dropped on the local pane with Shift, the same URL asks for CopyHere with move set.
    const DropRequest copy = window::dropRequestFor(PaneSide::Local, data, true, m_drives);
    EXPECT_EQ(copy.kind, DropRequest::Kind::CopyHere);
    EXPECT_TRUE(copy.move);
}

TEST_F(DraggedEntriesTest, DataNotNamingLocalFilesIsRefused)
{
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/a.txt"))});
    const DropRequest fromWeb = window::dropRequestFor(PaneSide::Remote, web, false, m_drives);
    EXPECT_EQ(fromWeb.kind, DropRequest::Kind::Refused);
    // A non-file URL is refused with a message to show.
    EXPECT_FALSE(fromWeb.refusal.empty());

    QMimeData text;
    text.setText(QStringLiteral("C:\\a.txt"));
    // Plain text is refused with an empty refusal, even when it reads like a drive path.
    const DropRequest fromText = window::dropRequestFor(PaneSide::Local, text, false, m_drives);
    EXPECT_EQ(fromText.kind, DropRequest::Kind::Refused);
    EXPECT_TRUE(fromText.refusal.empty());
}

} // namespace

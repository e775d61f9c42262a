/*
 * Drives drags and drops on the window's four pane lists and checks what each one sends. The
 * fixture writes local files, starts the window on a listing of node-a, and gives helpers that
 * build drag data as a pane or as the desktop would make it, then deliver it through a drag-enter
 * event and, only when that is accepted, a drop. The jobs a drop writes are read back with
 * takeRequests and compared with texts built by requestText. Boxes shown are read from m_dialogs,
 * and local copies from the window's LocalCopies child.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "tests/support/list_views.h"
#include "tests/support/listing_fixture.h"
#include "window/dialogs.h"
#include "window/dragged_entries.h"
#include "window/list_controls.h"
#include "window/local_copies.h"

// A drag from a pane's list carries that pane's selection; what is dropped on a list does what the
// pane it lands on is asked to, through the same jobs its buttons send.

namespace {

using window::DraggedEntries;
using window::PaneSide;
using windowtest::Entries;
using windowtest::requestText;
using Requests = std::vector<std::string>;

// How long a drop waits for the copies it started: a bound for a test that fails, no measure.
constexpr int CopiesPatienceMs = 60000;

// A window on node-a's C:\data (the file r.txt, the folder sub), the local pane on C:\work (a.txt,
// b.txt), and a file of the desktop's in C:\desk.
class PaneDropsTest : public windowtest::ListingTest
{
  protected:
    // The files are written before start() so that the local pane finds them; the listing is shown
    // after, and the local list refreshed so it holds a.txt and b.txt before any test clicks or
    // drags them.
    void SetUp() override
    {
        write("work/a.txt", "local a");
        write("work/b.txt", "local b");
        write("desk/d.txt", "from the desktop");
        write("desk/folder/inside.txt", "x");
        start();
        showListing("C:\\data", {{"r.txt", "3", ""}}, {"sub"});
        control<window::FileListBox>("LFileList")->refresh();
    }

    // Sends a drag's entry and, when it is taken, its drop to the viewport of the list of that
    // name; gives whether the list took the drag.
    bool drop(const char* list, const QMimeData& data, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Drag events go to the view's viewport, not to the view itself. Both events offer copy
        // and move, and the modifiers passed in are what a drop reads to choose between the two.
        QWidget* viewport = control<QAbstractItemView>(list)->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &enter);
        // A list that refuses the enter never gets the drop, as with a real drag, so false here
        // means refused at entry.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    }

    // Builds the data a pane's own drag carries: a remote drag names node-a as its node, a local
    // one names no node.
    std::unique_ptr<QMimeData> dragged(PaneSide side, std::vector<std::string> paths)
    {
        return window::dragDataFor({side, side == PaneSide::Remote ? "node-a" : "", std::move(paths)});
    }

    // Builds data as the desktop gives it, only file URLs, each path under the test's C: resolved
    // by hostC, with none of the entries a pane's own drag adds.
    std::unique_ptr<QMimeData> desktopFiles(const std::vector<std::string>& relative)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& path : relative)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(hostC(path))));
        data->setUrls(urls);
        return data;
    }

    // The window's LocalCopies child; the test relies on it being there and dereferences it
    // directly.
    window::LocalCopies& copies() const { return *m_window->findChild<window::LocalCopies*>(); }
};

TEST_F(PaneDropsTest, ADropWritesTheJobThePaneItLandsOnAsksFor)
{
    // The two heads of every expected job: an upload names Desk One as its source, a download
    // names node-a.
    const Entries upload{{"ReturnFile", "C:\\MOX\\Return"}, {"FromName", "Desk One"}};
    const Entries download{{"ReturnFile", "C:\\MOX\\Return"}, {"FromName", "node-a"}};
    // Joins two entry lists, first before second, so that each expected job keeps its keys in the
    // order listed.
    const auto with = [](Entries first, const Entries& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const struct
    {
        const char* what;
        const char* list;
        std::function<std::unique_ptr<QMimeData>()> data;
        Qt::KeyboardModifiers modifiers;
        Requests expected;
    } cases[] = {
        {"a remote file dropped on the local files comes into the folder on show",
         "LFileList",
         [&] { return dragged(PaneSide::Remote, {"C:\\data\\r.txt"}); },
         Qt::NoModifier,
         {requestText(with(download, {{"FromPath", "C:\\data\\r.txt"},
                                      {"ToName", "Desk One"},
                                      {"ToPath", "C:\\work\\r.txt"},
                                      {"moxAction", "Copy"}}))}},
        {"with Shift it moves, the remote folder too, dropped on the local folders",
         "LDirList",
         [&] {
             // Two sources make one job with FromPath and FromPath2, and its ToPath is the folder
             // itself rather than a path that ends in a file name.
             return dragged(PaneSide::Remote, {"C:\\data\\r.txt", "C:\\data\\sub"});
         },
         Qt::ShiftModifier,
         {requestText(with(download, {{"FromPath", "C:\\data\\r.txt"},
                                      {"FromPath2", "C:\\data\\sub"},
                                      {"ToName", "Desk One"},
                                      {"ToPath", "C:\\work"},
                                      {"moxAction", "Move"}}))}},
        {"local files of two folders dropped on the remote files are one job per folder",
         "RFileList",
         [&] {
             // The three files come from two folders, so two jobs are expected: a.txt and b.txt
             // together in one, in that order although d.txt lies between them, and d.txt alone in
             // the other. The lone source gets ToPath C:\data\d.txt, while the pair gets C:\data.
             return dragged(PaneSide::Local, {"C:\\work\\a.txt", "C:\\desk\\d.txt", "C:\\work\\b.txt"});
         },
         Qt::NoModifier,
         {requestText(with(upload, {{"FromPath", "C:\\work\\a.txt"},
                                    {"FromPath2", "C:\\work\\b.txt"},
                                    {"ToName", "node-a"},
                                    {"ToPath", "C:\\data"},
                                    {"moxAction", "Copy"}})),
          requestText(with(upload, {{"FromPath", "C:\\desk\\d.txt"},
                                    {"ToName", "node-a"},
                                    {"ToPath", "C:\\data\\d.txt"},
                                    {"moxAction", "Copy"}}))}},
        {"a local file moved onto the remote folders",
         "RDirList",
         [&] { return dragged(PaneSide::Local, {"C:\\work\\a.txt"}); },
         Qt::ShiftModifier,
         {requestText(with(upload, {{"FromPath", "C:\\work\\a.txt"},
                                    {"ToName", "node-a"},
                                    {"ToPath", "C:\\data\\a.txt"},
                                    {"moxAction", "Move"}}))}},
        {"files of the desktop dropped on the remote pane go up",
         "RFileList",
         [&] { return desktopFiles({"desk/d.txt"}); },
         Qt::NoModifier,
         {requestText(with(upload, {{"FromPath", "C:\\desk\\d.txt"},
                                    {"ToName", "node-a"},
                                    {"ToPath", "C:\\data\\d.txt"},
                                    {"moxAction", "Copy"}}))}},
    };
    // Cases run in order, each on the state the last left; takeRequests empties the queue so that
    // each case sees only its own jobs.
    for (const auto& c : cases) {
        const auto data = c.data();
        EXPECT_TRUE(drop(c.list, *data, c.modifiers)) << c.what;
        EXPECT_EQ(takeRequests(), c.expected) << c.what;
    }
    // None of these drops may ask or warn anything.
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(PaneDropsTest, WhatThePaneCannotTakeIsNotTakenAndSendsNothing)
{
    // Plain text names a path but carries no entries or file URLs, so no list may take it.
    QMimeData text;
    text.setText("C:\\work\\a.txt");
    // A pane's own drag dropped back on the same pane is refused, just as text is.
    const auto ownLocal = dragged(PaneSide::Local, {"C:\\work\\a.txt"});
    const auto ownRemote = dragged(PaneSide::Remote, {"C:\\data\\r.txt"});
    const struct
    {
        const char* list;
        const QMimeData* data;
    } cases[] = {
        {"LFileList", &text},          {"RFileList", &text},           {"RDirList", &text},
        {"LFileList", ownLocal.get()}, {"RFileList", ownRemote.get()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(drop(c.list, *c.data)) << c.list;
        EXPECT_EQ(takeRequests(), Requests{}) << c.list;
    }
    EXPECT_TRUE(m_dialogs.shown().empty());
    // A refused drop on the local list must not start a copy either.
    EXPECT_EQ(copies().running(), 0u);
}

// A drop refused in words is taken, so that the user hears why, and sends nothing.
TEST_F(PaneDropsTest, ADropRefusedInWordsIsSaidInAMessageBox)
{
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/a.txt"))});
    // The expected refusal comes from dropRequestFor itself, so the box is checked against that
    // function's words rather than a fixed string.
    const window::DropRequest refused = window::dropRequestFor(PaneSide::Remote, web, false, m_drives);

    // A web URL is taken rather than refused at entry, so that the box can say why nothing was
    // sent.
    EXPECT_TRUE(drop("RFileList", web));

    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown().front().text, refused.refusal);
    EXPECT_EQ(takeRequests(), Requests{});
}

// Only the drop acts: a drag that passes over a list and goes on elsewhere leaves nothing behind.
TEST_F(PaneDropsTest, ADragThatOnlyPassesOverAListSendsNothing)
{
    // Enter, move and leave, but no drop: the list accepts the drag as it passes yet writes no
    // job.
    const auto data = dragged(PaneSide::Local, {"C:\\work\\a.txt"});
    QWidget* viewport = control<QAbstractItemView>("RFileList")->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);

    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(takeRequests(), Requests{});
}

// Desktop files dropped on the local pane never reach the engine: they are copied here by
// LocalCopies, which runs in the background.
TEST_F(PaneDropsTest, DesktopFilesDroppedOnTheLocalPaneAreCopiedIntoTheFolderOnShow)
{
    const auto data = desktopFiles({"desk/d.txt", "desk/folder"});

    EXPECT_TRUE(drop("LFileList", *data));

    // Waits until no copy is running, bounded by CopiesPatienceMs so that a hung copy fails the
    // test instead of stalling it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return copies().running() == 0; }, CopiesPatienceMs));
    EXPECT_EQ(read("work/d.txt"), "from the desktop");
    // The folder is not copied; the single box must name it, and the file beside it is still
    // copied.
    EXPECT_FALSE(exists("work/folder"));
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_NE(m_dialogs.shown().front().text.find("C:\\desk\\folder"), std::string::npos);
    EXPECT_EQ(takeRequests(), Requests{});
}

// A click selects a.txt, then Control-click adds b.txt, so the selection holds both.
TEST_F(PaneDropsTest, ADragOfTwoSelectedLocalFilesCarriesBothPaths)
{
    auto* files = control<window::FileListBox>("LFileList");
    testsupport::clickShownEntry(*files, "a.txt");
    testsupport::clickShownEntry(*files, "b.txt", Qt::ControlModifier);

    const auto data = files->dragData();

    ASSERT_NE(data, nullptr);
    const auto carried = window::draggedEntriesIn(*data);
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->from, PaneSide::Local);
    EXPECT_EQ(carried->paths, (std::vector<std::string>{"C:\\work\\a.txt", "C:\\work\\b.txt"}));
    // A local drag also carries one file URL per path, two here.
    EXPECT_EQ(data->urls().size(), 2);
}

// A remote drag names its node, and carries no file URLs, its paths being on the node.
TEST_F(PaneDropsTest, ADragOfARemoteFileCarriesItsNodeAndPath)
{
    clickRemoteFile("r.txt");

    const auto data = control<window::FileTable>("RFileList")->dragData();

    ASSERT_NE(data, nullptr);
    const auto carried = window::draggedEntriesIn(*data);
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->from, PaneSide::Remote);
    EXPECT_EQ(carried->node, "node-a");
    EXPECT_EQ(carried->paths, std::vector<std::string>{"C:\\data\\r.txt"});
    EXPECT_TRUE(data->urls().isEmpty());
}

// A folder selected in a directory list goes with the files selected beside it; nothing selected
// drags nothing.
TEST_F(PaneDropsTest, ADragFromTheRemoteFoldersCarriesThePanesWholeSelection)
{
    // With nothing selected there is nothing to drag, so no data is made.
    auto* folders = control<window::ListBox>("RDirList");
    EXPECT_EQ(folders->dragData(), nullptr);
    clickRemoteFile("r.txt");
    // The file was selected in the file list and the folder is added in the folder list; the drag
    // carries both, the file first.
    testsupport::clickShownEntry(*folders, "sub", Qt::ControlModifier);

    const auto data = folders->dragData();

    ASSERT_NE(data, nullptr);
    const auto carried = window::draggedEntriesIn(*data);
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->paths, (std::vector<std::string>{"C:\\data\\r.txt", "C:\\data\\sub"}));
}

// The mouse drags from a selected entry: the list starts a real drag whose data is the pane's whole
// selection; a drag that ends without a drop (this platform drops nowhere) sends and copies nothing.
TEST_F(PaneDropsTest, AMouseDragFromTheListStartsADragOfTheWholeSelection)
{
    auto* files = control<window::FileListBox>("LFileList");
    testsupport::clickShownEntry(*files, "a.txt");
    testsupport::clickShownEntry(*files, "b.txt", Qt::ControlModifier);
    // Row 1 of the list, pressed after both entries are selected, so the drag starts on a selected
    // entry.
    const QModelIndex from = files->model()->index(1, 0);
    const QPoint start = files->visualRect(from).center();

    QTest::mousePress(files->viewport(), Qt::LeftButton, {}, start);
    // The button held through the moves: the first makes the list ready to drag, the next starts it.
    for (const int step : {1, 3}) {
        const QPoint at = start + QPoint(QApplication::startDragDistance() * step, 0);
        QMouseEvent move(QEvent::MouseMove, at, files->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(files->viewport(), &move);
    }

    // The drag ended on this platform, which drops nowhere; Qt deletes it at the next turn of events.
    const auto drags = files->findChildren<QDrag*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(drags.size(), 1) << "the move past the drag distance starts a drag";
    // A QPointer, so the test can see the drag deleted without touching freed memory.
    const QPointer<QDrag> drag = drags.front();
    ASSERT_NE(drag->mimeData(), nullptr);
    const auto carried = window::draggedEntriesIn(*drag->mimeData());
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->paths, (std::vector<std::string>{"C:\\work\\a.txt", "C:\\work\\b.txt"}));
    EXPECT_EQ(drag->mimeData()->urls().size(), 2);
    QTest::mouseRelease(files->viewport(), Qt::LeftButton);
    // The zero wait gives Qt the turn of events in which it deletes the ended drag.
    QTest::qWait(0);
    EXPECT_TRUE(drag.isNull()) << "the drag is gone once it ended";
    EXPECT_TRUE(takeRequests().empty());
    // A drag that ended with no drop must leave no job, no copy and no box behind.
    EXPECT_EQ(copies().running(), 0u);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

} // namespace

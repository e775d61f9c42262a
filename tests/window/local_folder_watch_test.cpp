#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/local_pane_fixture.h"
#include "window/list_controls.h"
#include "window/local_folder_watch.h"

namespace {

// Long enough that only a change never shown makes a wait fail on a busy machine.
constexpr int Patience = 20000; // ms

// The local pane on C:\work while other programs change the folder behind its back.
class LocalFolderWatchTest : public windowtest::LocalPaneFixture
{
  protected:
    LocalFolderWatchTest()
    {
        write("work/a.txt", "alpha");
        write("work/b.log", "bravo");
        write("work/sub/c.txt", "charlie");
        m_drives.setCurrentDirectory("C:\\work");
    }

    bool lists(const std::string& name) const
    {
        const Names names = listed();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The subdirectories the tree shows under the directory on show.
    Names subdirectories() const
    {
        Names names;
        const QTreeWidgetItem* current = dirList()->currentItem();
        for (int i = 0; current != nullptr && i < current->childCount(); ++i)
            names.push_back(current->child(i)->text(0).toStdString());
        return names;
    }
    std::string topEntry() const
    {
        const QModelIndex top = fileList()->indexAt(QPoint(0, 0));
        return top.isValid() ? top.data().toString().toStdString() : "";
    }
    std::string notice() const { return control<QLabel>("StatusNotice")->text().toStdString(); }
};

TEST_F(LocalFolderWatchTest, FilesMadeRemovedAndRenamedByAnotherProgramAreShownWithoutAClick)
{
    start();
    ASSERT_EQ(listed(), (Names{"a.txt", "b.log"}));

    write("work/new.txt", "written elsewhere");
    std::filesystem::remove(hostC("work/b.log"));
    std::filesystem::rename(hostC("work/a.txt"), hostC("work/z.txt"));

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return listed() == Names{"new.txt", "z.txt"};
        },
        Patience))
        << testing::PrintToString(listed());
}

TEST_F(LocalFolderWatchTest, ANewFolderIsShownInTheDirectoryTree)
{
    start();
    ASSERT_EQ(subdirectories(), Names{"sub"});

    std::filesystem::create_directories(hostC("work/made"));

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return subdirectories() == Names{"made", "sub"};
        },
        Patience))
        << testing::PrintToString(subdirectories());
    EXPECT_EQ(dirList()->path(), "C:\\work");
    EXPECT_EQ(dirList()->currentItem()->text(0).toStdString(), "work");
}

// The watch follows the directory on show: a file landing there is shown, and the directory left
// is no longer watched.
TEST_F(LocalFolderWatchTest, TheWatchFollowsTheDirectoryOnShow)
{
    start();
    openDirectory("sub");
    ASSERT_EQ(fileList()->path(), "C:\\work\\sub");

    write("work/sub/landed.txt", "a finished download");

    EXPECT_TRUE(QTest::qWaitFor([&] { return lists("landed.txt"); }, Patience));
    EXPECT_EQ(listed(), (Names{"c.txt", "landed.txt"}));
    auto* watch = m_window->findChild<window::LocalFolderWatch*>("LocalFolderWatch");
    ASSERT_NE(watch, nullptr);
    QSignalSpy changes(watch, &window::LocalFolderWatch::changed);
    write("work/elsewhere.txt", "");
    QTest::qWait(3 * window::LocalFolderWatch::SettleMs);
    EXPECT_EQ(changes.count(), 0) << "the directory left is not watched";
}

// A re-read keeps what the user picked, typed and scrolled to, and raises no click: a click would
// put the picked file's path into the name box over what was typed.
TEST_F(LocalFolderWatchTest, AReReadKeepsThePickTheNameBoxAndTheScrollPosition)
{
    for (int i = 100; i < 400; ++i)
        write("work/f" + std::to_string(i) + ".txt", "");
    start();
    clickFile("f250.txt");
    ASSERT_EQ(lFilename()->bytes(), "C:\\work\\f250.txt");
    type("typed.txt");
    const std::vector<std::string> shown = window::entriesOf(*fileList());
    const auto f240 = std::find(shown.begin(), shown.end(), "f240.txt") - shown.begin();
    fileList()->scrollTo(fileList()->model()->index(static_cast<int>(f240), 0),
                         QAbstractItemView::PositionAtTop);
    ASSERT_EQ(topEntry(), "f240.txt");
    QSignalSpy clicks(fileList()->selectionModel(), &QItemSelectionModel::selectionChanged);

    // Entries come and go above the one at the top and the one picked.
    write("work/e000.txt", "");
    write("work/e001.txt", "");
    std::filesystem::remove(hostC("work/f100.txt"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return lists("e001.txt") && !lists("f100.txt"); }, Patience));
    EXPECT_EQ(fileList()->fileName(), "f250.txt");
    EXPECT_EQ(topEntry(), "f240.txt");
    EXPECT_EQ(typed(), "typed.txt");
    EXPECT_EQ(clicks.count(), 0);

    // The file picked goes: nothing is picked, and the name box still keeps what was typed.
    std::filesystem::remove(hostC("work/f250.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lists("f250.txt"); }, Patience));
    EXPECT_EQ(fileList()->fileName(), "");
    EXPECT_EQ(topEntry(), "f240.txt");
    EXPECT_EQ(typed(), "typed.txt");
}

// Files landing one by one while the window keeps up with its events are read at most once a
// settling time, not once a file.
TEST_F(LocalFolderWatchTest, ABurstOfChangesIsReadOnceASettlingTime)
{
    start();
    auto* watch = m_window->findChild<window::LocalFolderWatch*>("LocalFolderWatch");
    ASSERT_NE(watch, nullptr);
    QSignalSpy changes(watch, &window::LocalFolderWatch::changed);
    QElapsedTimer elapsed;
    elapsed.start();

    for (int i = 0; i < 500; ++i) {
        write("work/burst" + std::to_string(i) + ".txt", "");
        QCoreApplication::processEvents();
    }

    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() == 502; }, Patience)) << listed().size();
    EXPECT_GE(changes.count(), 1);
    EXPECT_LE(changes.count(), elapsed.elapsed() / window::LocalFolderWatch::SettleMs + 1);
}

// A folder removed behind the pane's back: the pane shows its nearest folder that is left, and
// says so.
TEST_F(LocalFolderWatchTest, AFolderRemovedShowsItsNearestExistingParent)
{
    write("work/sub/deeper/d.txt", "");
    start();
    openDirectory("sub");
    openDirectory("deeper");
    ASSERT_EQ(fileList()->path(), "C:\\work\\sub\\deeper");

    std::filesystem::remove_all(hostC("work/sub"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return fileList()->path() == "C:\\work"; }, Patience))
        << fileList()->path();
    EXPECT_EQ(dirList()->path(), "C:\\work");
    EXPECT_EQ(listed(), (Names{"a.txt", "b.log"}));
    EXPECT_EQ(subdirectories(), Names{});
    EXPECT_EQ(notice(), "C:\\work\\sub\\deeper is gone: showing C:\\work");

    write("work/after.txt", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists("after.txt"); }, Patience)) << "the parent is watched";
}

} // namespace

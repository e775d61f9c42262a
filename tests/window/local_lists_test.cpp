/*
 * Checks the three local list controls on their own and inside the main window: the drive combo
 * box, the directory tree and the file list, each built over the fixture's drives and file system.
 * The constructor lays out C:\work\here with names in mixed case and names starting with a dot,
 * plus C:\root.txt. Each test sets a path or a drive on a control, then compares its path(), its
 * shown texts and its signal counts. A path that cannot be read throws platform::Failure and
 * leaves the control showing what it showed before.
 */
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/failure.h"
#include "tests/support/list_views.h"
#include "tests/support/window_fixture.h"
#include "window/display_text.h"
#include "window/list_controls.h"

namespace {

// The tests expect the two dot-names never to be listed, and the rest sorted without regard to
// case: A.txt before b.txt, Alpha before zeta.
class LocalListsTest : public windowtest::WindowTest
{
  protected:
    LocalListsTest()
    {
        write("work/here/b.txt", "");
        write("work/here/A.txt", "");
        write("work/here/.hidden", "");
        std::filesystem::create_directories(hostC("work/here/zeta"));
        std::filesystem::create_directories(hostC("work/here/Alpha"));
        std::filesystem::create_directories(hostC("work/here/.config"));
        // root.txt is the only file at C:\, so a list of the drive's root holds exactly one entry.
        write("root.txt", "");
    }

    // The shown texts of a flat list in display order, not the bytes of its entries.
    static std::vector<std::string> texts(const QAbstractItemView& list)
    {
        return testsupport::shownTexts(list);
    }

    // The entries of the tree, depth first, each indented by two blanks a level.
    static std::vector<std::string> texts(const QTreeWidget& tree)
    {
        std::vector<std::string> result;
        // std::function lets the lambda call itself; it captures walk by reference and only reads
        // it once it has been assigned.
        std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
            result.push_back(std::string(2 * depth, ' ') + item->text(0).toStdString());
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        // For a path such as C:\work\here the tree has one top-level item, "C:\", and the chain of
        // its children gives the indented lines the tests compare.
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            walk(tree.topLevelItem(i), 0);
        return result;
    }
};

TEST_F(LocalListsTest, TheWindowOpensOnTheCurrentDriveAndDirectory)
{
    m_drives.setCurrentDirectory("C:\\work\\here");

    // makeWindow picks up the current directory set on the fixture's drives just above.
    makeWindow();

    auto* drive = control<window::DriveListBox>("Drive");
    auto* dirs = control<window::DirListBox>("LDirList");
    auto* files = control<window::FileListBox>("LFileList");
    EXPECT_EQ(drive->drive(), 'C');
    // The combo box shows the drive in lower case with a colon, "c:", while drive() reports the
    // upper-case letter.
    EXPECT_EQ(drive->currentText().toStdString(), "c:");
    EXPECT_EQ(dirs->path(), "C:\\work\\here");
    // Only the ancestors of the current directory form the chain, and only the current directory's
    // own subdirectories hang below it; .config is left out.
    EXPECT_EQ(texts(*dirs),
              (std::vector<std::string>{"C:\\", "  work", "    here", "      Alpha", "      zeta"}));
    EXPECT_EQ(dirs->currentItem()->text(0).toStdString(), "here");
    EXPECT_EQ(files->path(), "C:\\work\\here");
    EXPECT_EQ(texts(*files), (std::vector<std::string>{"A.txt", "b.txt"}));
}

TEST_F(LocalListsTest, AFileListAtADrivesRootListsItsFiles)
{
    window::FileListBox files(m_drives, m_files);

    // "C:" with no backslash is widened to the drive's root, "C:\".
    files.setPath("C:");

    EXPECT_EQ(files.path(), "C:\\");
    EXPECT_EQ(texts(files), (std::vector<std::string>{"root.txt"}));
    // A fresh list has no current entry, so fileName() is empty until an index is made current.
    EXPECT_EQ(files.fileName(), "");
    files.setCurrentIndex(files.model()->index(0, 0));
    EXPECT_EQ(files.fileName(), "root.txt");
}

TEST_F(LocalListsTest, ListsKeepTheirDirectoryWhenANewOneCannotBeRead)
{
    // D maps to a host folder that does not exist.
    m_prefix.addDrive('D', m_prefix.root() + "/missing-d", true);
    window::FileListBox files(m_drives, m_files);
    window::DirListBox dirs(m_drives, m_files);
    files.setPath("C:\\work\\here");
    dirs.setPath("C:\\work\\here");

    // Three ways a path fails: a drive whose folder is missing, a directory that does not exist,
    // and a path that names a file. Both controls throw on each one.
    for (const char* bad : {"D:\\", "C:\\work\\nowhere", "C:\\root.txt"}) {
        EXPECT_THROW(files.setPath(bad), platform::Failure) << bad;
        EXPECT_THROW(dirs.setPath(bad), platform::Failure) << bad;
    }

    EXPECT_EQ(files.path(), "C:\\work\\here");
    EXPECT_EQ(texts(files), (std::vector<std::string>{"A.txt", "b.txt"}));
    EXPECT_EQ(dirs.path(), "C:\\work\\here");
    // The tree still holds its single drive root item after all six failures.
    EXPECT_EQ(dirs.topLevelItemCount(), 1);
}

TEST_F(LocalListsTest, RefreshSeesFilesMadeSince)
{
    window::FileListBox files(m_drives, m_files);
    files.setPath("C:\\work\\here");
    write("work/here/c.txt", "");

    // refresh re-reads the directory already set, with no new path.
    files.refresh();

    EXPECT_EQ(texts(files), (std::vector<std::string>{"A.txt", "b.txt", "c.txt"}));
}

TEST_F(LocalListsTest, OpeningADirectoryMakesItCurrent)
{
    window::DirListBox dirs(m_drives, m_files);
    dirs.setPath("C:\\work\\here");
    QSignalSpy changes(&dirs, &window::DirListBox::pathChanged);

    // Emitting itemActivated on the first child of the root, "work", acts as if the user had
    // opened it.
    emit dirs.itemActivated(dirs.topLevelItem(0)->child(0), 0);

    EXPECT_EQ(dirs.path(), "C:\\work");
    // The tree now stops at work and shows work's own subdirectories, here alone, and pathChanged
    // fires exactly once.
    EXPECT_EQ(texts(dirs), (std::vector<std::string>{"C:\\", "  work", "    here"}));
    EXPECT_EQ(changes.count(), 1);
}

// The local lists show every name the host holds, in the visible form where it holds characters
// that change how text renders, and each entry keeps its bytes. A name holding "\" alone stays out:
// in the Windows path the pane hands around it would read as two names.
TEST_F(LocalListsTest, EveryNameShowsButOneHoldingABackslash)
{
    // Names with pattern characters, blanks at either end, equals signs, control characters and a
    // non-ASCII byte: all must show.
    std::vector<std::string> fileNames = {"a*",       "a?",    " lead",       "trail ", "b=", "tab\tx",
                                          "bell\x07", "pipe|", "caf\xe9.txt", "ok.txt", "z=y"};
    for (const std::string& name : fileNames)
        write("odd/" + name, "");
    // On the host a backslash is an ordinary name character, so this is a single file, and the
    // list must leave it out.
    write("odd/back\\slash", "");
    std::vector<std::string> directoryNames = {" ", "d*", "dir ", "sub"};
    for (const std::string& name : directoryNames)
        std::filesystem::create_directories(hostC("odd/" + name));
    std::filesystem::create_directories(hostC("odd/back\\slash dir"));
    window::FileListBox files(m_drives, m_files);
    window::DirListBox dirs(m_drives, m_files);

    files.setPath("C:\\odd");
    dirs.setPath("C:\\odd");

    // entriesOf gives each entry's bytes, so they compare equal to the names written; both sides
    // are sorted because the list's order is not under test here.
    std::vector<std::string> filesListed = window::entriesOf(files);
    std::sort(filesListed.begin(), filesListed.end());
    std::sort(fileNames.begin(), fileNames.end());
    EXPECT_EQ(filesListed, fileNames);
    std::vector<std::string> tree = texts(dirs);
    ASSERT_GE(tree.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + 2),
              (std::vector<std::string>{"C:\\", "  odd"}));
    // The folder lines hold shown text, so the expected lines go through shownText and get the
    // four blanks of depth two.
    std::vector<std::string> folders(tree.begin() + 2, tree.end());
    std::vector<std::string> expected;
    for (const std::string& name : directoryNames)
        expected.push_back("    " + window::shownText(name).toStdString());
    std::sort(folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
}

// E is listed although its host folder is missing. setDrive takes a lower-case letter and drive()
// reports it in upper case; an unknown letter throws and the drive stays E.
TEST_F(LocalListsTest, TheDriveListShowsEveryDriveReadyOrNot)
{
    m_prefix.addDrive('E', m_prefix.root() + "/missing-e", true);
    window::DriveListBox drives(m_drives);

    ASSERT_EQ(drives.count(), 2);
    EXPECT_EQ(drives.itemText(0).toStdString(), "c:");
    EXPECT_EQ(drives.itemText(1).toStdString(), "e:");
    drives.setDrive('e');
    EXPECT_EQ(drives.drive(), 'E');
    EXPECT_THROW(drives.setDrive('Q'), platform::Failure);
    EXPECT_EQ(drives.drive(), 'E');
}

// The keyboard focus shows in every list, on its current entry whether it is picked or not (after
// the Tab key only the keyboard moved to it), however the focus came there and whatever the style
// draws by itself.
TEST_F(LocalListsTest, TheFocusedListShowsWhereTheKeyboardIs)
{
    // A real, shown and active window is needed for the focus to move and for grab() to paint it;
    // the line edit is there to take the focus away.
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* other = new QLineEdit(&holder);
    auto* remote = new window::ListBox(&holder);
    remote->addEntries({"one", "two"});
    auto* files = new window::FileListBox(m_drives, m_files, &holder);
    files->setPath("C:\\work\\here");
    auto* dirs = new window::DirListBox(m_drives, m_files, &holder);
    dirs->setPath("C:\\work\\here");
    for (QWidget* widget : std::initializer_list<QWidget*>{other, remote, files, dirs})
        layout->addWidget(widget);
    holder.show();
    holder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder));

    // For each list, each pick state and each focus reason: move the focus to the line edit, grab
    // the list, move the focus back, and expect the image to differ.
    for (QAbstractItemView* list : std::initializer_list<QAbstractItemView*>{remote, files, dirs}) {
        for (const bool picked : {false, true}) {
            for (const Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason}) {
                const std::string what = std::string(list->metaObject()->className()) +
                                         (picked ? ", entry picked, " : ", entry current, ") +
                                         (reason == Qt::MouseFocusReason ? "by the mouse" : "by Tab");
                // Clear leaves row 0 current but unselected, while ClearAndSelect makes it both
                // current and selected.
                list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                        picked ? QItemSelectionModel::ClearAndSelect
                                                               : QItemSelectionModel::Clear);
                other->setFocus(reason);
                // Focus changes arrive through events, so each one is waited for before grabbing.
                ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
                const QImage unfocused = list->grab().toImage();
                list->setFocus(reason);
                ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
                EXPECT_NE(list->grab().toImage(), unfocused) << what;
            }
        }
    }
}

} // namespace

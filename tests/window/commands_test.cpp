#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>

#include "tests/support/list_views.h"
#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/list_controls.h"
#include "window/local_pane.h"

namespace {

using Lines = std::vector<std::string>;

// One key pressed where the focus is, and what follows: the command it raises (by its action's object
// name), the request the engine is sent (lines it holds; none when empty), and what becomes of the
// local side.
struct KeyCase
{
    const char* name;
    const char* focus; // the control with the focus; a directory list's entry "sub" or "docs" is current
    int key;
    Qt::KeyboardModifiers modifiers = {};
    const char* raised = ""; // "" when the key raises no command
    Lines request = {};
    const char* folder = "C:\\work"; // the local folder on show afterwards
    const char* gone = "";           // a local file no longer there afterwards
    const char* focusAfter = "";     // where the focus is afterwards, when it moves
    const char* returnHolds = "";    // a line the return databank holds afterwards
    const char* typedBox = "";       // a name box typed into before the key
    const char* typed = "";
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

const Lines downloadOfR = {"FromName=node-a", "FromPath=C:\\data\\r.txt", "ToName=Desk One",
                           "moxAction=Copy"};
const Lines uploadOfA = {"FromName=Desk One", "FromPath=C:\\work\\a.txt", "ToName=node-a", "moxAction=Copy"};
const Lines deleteOfR = {"ToName=node-a", "ToPath=C:\\data\\r.txt", "moxAction=Delete"};
const Lines moveOfA = {"FromName=Desk One", "FromPath=C:\\work\\a.txt", "ToName=node-a",
                       "ToPath=C:\\data\\a.txt", "moxAction=Move"};
const Lines moveOfR = {"FromName=node-a", "FromPath=C:\\data\\r.txt", "ToName=Desk One",
                       "ToPath=C:\\work\\r.txt", "moxAction=Move"};
const Lines renameOfR = {"FromPath=C:\\data\\r.txt", "ToPath=C:\\data\\s.txt", "moxAction=Rename"};

const KeyCase keyCases[] = {
    // F5 copies to the other pane.
    {"F5InLocalFilesUploads", "LFileList", Qt::Key_F5, {}, "CopyToOtherPane", uploadOfA},
    {"F5InRemoteFilesDownloads", "RFileList", Qt::Key_F5, {}, "CopyToOtherPane", downloadOfR},
    {"F5InRemoteNameBoxDownloads", "RFilename", Qt::Key_F5, {}, "CopyToOtherPane", downloadOfR},
    {"F5InLocalPathBoxUploads", "LPath", Qt::Key_F5, {}, "CopyToOtherPane", uploadOfA},
    {"F5InRemotePathBoxDownloads", "RPath", Qt::Key_F5, {}, "CopyToOtherPane", downloadOfR},
    {"BackspaceInLocalPathBoxEdits", "LPath", Qt::Key_Backspace, {}, "", {}},
    // F6 moves to the other pane's folder on show.
    {"F6InLocalFilesMovesToTheNode", "LFileList", Qt::Key_F6, {}, "Move", moveOfA},
    {"F6InRemoteFilesMovesHere", "RFileList", Qt::Key_F6, {}, "Move", moveOfR},
    // F2 renames, also from the name box the new name was typed into.
    {.name = "F2InLocalNameBoxRenames",
     .focus = "LFilename",
     .key = Qt::Key_F2,
     .raised = "Rename",
     .request = {},
     .gone = "work/a.txt",
     .typedBox = "LFilename",
     .typed = "C:\\work\\b.txt"},
    {.name = "F2InRemoteNameBoxRenames",
     .focus = "RFilename",
     .key = Qt::Key_F2,
     .raised = "Rename",
     .request = renameOfR,
     .typedBox = "RFilename",
     .typed = "C:\\data\\s.txt"},
    // F8 and Delete delete, once the question is answered Yes.
    {"F8InLocalFilesDeletes", "LFileList", Qt::Key_F8, {}, "Delete", {}, "C:\\work", "work/a.txt"},
    {"DeleteInLocalFilesDeletes", "LFileList", Qt::Key_Delete, {}, "Delete", {}, "C:\\work", "work/a.txt"},
    {"DeleteInRemoteFilesDeletes", "RFileList", Qt::Key_Delete, {}, "Delete", deleteOfR},
    {"F8InRemoteNameBoxDeletes", "RFilename", Qt::Key_F8, {}, "Delete", deleteOfR},
    {"DeleteInLocalNameBoxEdits", "LFilename", Qt::Key_Delete, {}, "", {}},
    // Backspace goes up one folder.
    {"BackspaceInLocalFilesGoesUp", "LFileList", Qt::Key_Backspace, {}, "UpOneFolder", {}, "C:\\"},
    {"BackspaceInLocalTreeGoesUp", "LDirList", Qt::Key_Backspace, {}, "UpOneFolder", {}, "C:\\"},
    {"BackspaceInRemoteFoldersGoesUp",
     "RDirList",
     Qt::Key_Backspace,
     {},
     "UpOneFolder",
     {"ToPath=C:\r\n", "moxAction=Call_Directory"}},
    {"BackspaceInRemoteNameBoxEdits", "RFilename", Qt::Key_Backspace, {}, "", {}},
    // Enter opens the entry the keyboard is on.
    {"EnterInLocalTreeEntersTheFolder", "LDirList", Qt::Key_Return, {}, "Open", {}, "C:\\work\\sub"},
    {"KeypadEnterInLocalTreeEntersTheFolder",
     "LDirList",
     Qt::Key_Enter,
     Qt::KeypadModifier,
     "Open",
     {},
     "C:\\work\\sub"},
    {"EnterInRemoteFoldersAsksForTheListing",
     "RDirList",
     Qt::Key_Return,
     {},
     "Open",
     {"ToName=node-a", "ToPath=C:\\data\\docs", "moxAction=Call_Directory"}},
    {"EnterInLocalNameBoxOpensNothing", "LFilename", Qt::Key_Return, {}, "", {}},
    // Tab switches panes.
    {.name = "TabInLocalFilesGoesToTheRemotePane",
     .focus = "LFileList",
     .key = Qt::Key_Tab,
     .raised = "SwitchPanes",
     .focusAfter = "RFileList"},
    {.name = "TabInRemoteFoldersGoesToTheLocalPane",
     .focus = "RDirList",
     .key = Qt::Key_Tab,
     .raised = "SwitchPanes",
     .focusAfter = "LFileList"},
    // Ctrl+R refreshes.
    {.name = "CtrlRInRemoteFilesRefreshes",
     .focus = "RFileList",
     .key = Qt::Key_R,
     .modifiers = Qt::ControlModifier,
     .raised = "Refresh",
     .returnHolds = "New=Yes"},
    // New folder and the selection's toggle are raised (no name is given for the folder here).
    {"F7InLocalFilesAsksForANewFolder", "LFileList", Qt::Key_F7, {}, "NewFolder", {}},
    {"F7InRemoteNameBoxAsksForANewFolder", "RFilename", Qt::Key_F7, {}, "NewFolder", {}},
    {"InsertInLocalFilesTogglesTheSelection", "LFileList", Qt::Key_Insert, {}, "ToggleSelection", {}},
    {"SpaceInRemoteFilesTogglesTheSelection", "RFileList", Qt::Key_Space, {}, "ToggleSelection", {}},
    {"SpaceInRemoteNameBoxEdits", "RFilename", Qt::Key_Space, {}, "", {}},
};

// The window on C:\work (a.txt and the folder sub) beside node-a's C:\data (the folder docs and
// r.txt), a.txt and r.txt picked, the window active so that its keys reach it.
class CommandsTest : public windowtest::ListingTest
{
  protected:
    CommandsTest()
    {
        write("work/a.txt", "alpha");
        write("work/sub/c.txt", "charlie");
    }

    void startActive()
    {
        start();
        showRemoteFolder();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        pick("LFileList", "a.txt");
        pick("RFileList", "r.txt");
        takeRequests();
    }

    // C:\data on node-a: the folder docs and the file r.txt, through one poll tick.
    void showRemoteFolder()
    {
        write("MOX/Return",
              "CurrentDir=C:\\data\r\nFile1=docs\r\nIsADir1=Yes\r\nFile2=r.txt\r\nIsADir2=No\r\n"
              "New=Yes\r\n");
        auto* timer = control<QTimer>("RRefresh");
        timer->start(24 * 3600 * 1000);
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
        timer->stop();
    }

    void pick(const char* listName, const char* name)
    {
        testsupport::clickShownEntry(*control<QAbstractItemView>(listName), name);
    }

    // The directory list's entry of that name becomes the one the keyboard is on.
    void putKeyboardOn(const char* listName, const char* name)
    {
        if (auto* tree = control<QTreeWidget>(listName)) {
            const auto found =
                tree->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name;
            tree->setCurrentItem(found[0], 0, QItemSelectionModel::NoUpdate);
        } else {
            auto* list = control<QAbstractItemView>(listName);
            const std::vector<std::string> shown = testsupport::shownTexts(*list);
            const auto found = std::find(shown.begin(), shown.end(), name);
            ASSERT_NE(found, shown.end()) << name;
            list->selectionModel()->setCurrentIndex(
                list->model()->index(static_cast<int>(found - shown.begin()), 0),
                QItemSelectionModel::NoUpdate);
        }
    }

    // Which commands were raised while act ran, by their actions' object names.
    Lines raisedWhile(const std::function<void()>& act)
    {
        Lines raised;
        std::vector<QMetaObject::Connection> connections;
        for (QAction* action : m_window->findChildren<QAction*>()) {
            if (!action->objectName().isEmpty())
                connections.push_back(QObject::connect(action, &QAction::triggered, [&raised, action] {
                    raised.push_back(action->objectName().toStdString());
                }));
        }
        act();
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        return raised;
    }

    std::string localFolder() const { return control<window::FileListBox>("LFileList")->path(); }
};

class KeyTest : public CommandsTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(KeyTest, TheKeyRaisesItsCommandInThePaneWithTheFocus)
{
    const KeyCase& c = GetParam();
    startActive();
    if (std::string(c.typedBox).size() > 0)
        type(c.typedBox, c.typed);
    if (std::string(c.focus) == "LDirList")
        putKeyboardOn("LDirList", "sub");
    if (std::string(c.focus) == "RDirList")
        putKeyboardOn("RDirList", "docs");
    // Every question is answered Yes.
    for (int i = 0; i < 3; ++i)
        m_dialogs.setNextAnswer(window::button::Yes);
    auto* focus = control<QWidget>(c.focus);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    auto* box = qobject_cast<QLineEdit*>(focus);
    if (box != nullptr)
        box->setCursorPosition(c.key == Qt::Key_Delete ? 0 : static_cast<int>(box->text().size()));
    const QString textBefore = box != nullptr ? box->text() : QString();

    const Lines raised =
        raisedWhile([&] { QTest::keyClick(focus, static_cast<Qt::Key>(c.key), c.modifiers); });

    EXPECT_EQ(raised, std::string(c.raised).empty() ? Lines{} : Lines{c.raised});
    const Lines requests = takeRequests();
    if (c.request.empty()) {
        EXPECT_EQ(requests, Lines{});
    } else {
        ASSERT_EQ(requests.size(), 1u);
        for (const std::string& line : c.request)
            EXPECT_NE(requests[0].find(line), std::string::npos) << line << " in " << requests[0];
    }
    EXPECT_EQ(localFolder(), c.folder);
    EXPECT_EQ(exists("work/a.txt"), std::string(c.gone) != "work/a.txt");
    if (std::string(c.focusAfter).size() > 0) {
        EXPECT_TRUE(control<QWidget>(c.focusAfter)->hasFocus()) << c.focusAfter;
    }
    if (std::string(c.returnHolds).size() > 0) {
        EXPECT_NE(read("MOX/Return").find(c.returnHolds), std::string::npos);
    }
    // A key a text box edits with stays the box's.
    if (std::string(c.raised).empty() && box != nullptr && c.key != Qt::Key_Return) {
        EXPECT_NE(box->text(), textBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, KeyTest, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                             return std::string(param.param.name);
                         });

// The menu bar carries every command with its keys, and a command picked there acts as its key does.
TEST_F(CommandsTest, TheMenuShowsEachCommandsKeysAndActsLikeThem)
{
    startActive();
    Lines shown;
    for (QAction* menu : control<QMenuBar>("MenuBar")->actions()) {
        for (QAction* action : menu->menu()->actions())
            shown.push_back(window::bytesOf(action->text()) + " " +
                            window::bytesOf(action->shortcut().toString(QKeySequence::PortableText)));
    }
    EXPECT_EQ(shown,
              (Lines{"&Copy to the other pane F5", "&Move F6", "&New folder F7", "&Delete F8", "&Rename F2",
                     "Compare &folders Ctrl+Shift+C", "&Open Return", "&Up one folder Backspace",
                     "&Switch panes Tab", "Re&fresh Ctrl+R", "&Toggle selection Ins"}));

    control<QWidget>("RFileList")->setFocus();
    m_window->findChild<QAction*>("CopyToOtherPane")->trigger();
    const Lines requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("FromPath=C:\\data\\r.txt"), std::string::npos) << requests[0];
}

// F7 makes the new folder in the pane that has the focus: the local one at once, the remote one by
// the engine.
TEST_F(CommandsTest, F7MakesANewFolderInTheFocusedPane)
{
    startActive();
    control<QWidget>("LFileList")->setFocus();
    m_dialogs.setNextText("fresh");
    QTest::keyClick(control<QWidget>("LFileList"), Qt::Key_F7);
    EXPECT_TRUE(std::filesystem::is_directory(hostC("work/fresh")));
    EXPECT_TRUE(takeRequests().empty());

    control<QWidget>("RFileList")->setFocus();
    m_dialogs.setNextText("made");
    QTest::keyClick(control<QWidget>("RFileList"), Qt::Key_F7);
    const std::vector<std::string> sent = takeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent.front().find("ToPath=C:\\data\\made\r\n"), std::string::npos) << sent.front();
    EXPECT_NE(sent.front().find("moxAction=Make_Directory\r\n"), std::string::npos) << sent.front();
}

// Insert and Space select or unselect the entry the keyboard is on and move on, leaving the rest of
// the selection as it is; the name box counts what is selected.
TEST_F(CommandsTest, InsertAndSpaceSelectEntryAfterEntry)
{
    write("work/b.txt", "bravo");
    startActive();
    auto* files = control<QAbstractItemView>("LFileList");
    files->setFocus();
    const auto selected = [&] {
        std::vector<std::string> names;
        for (const window::SourceEntry& entry : m_window->findChild<window::LocalPane*>()->selection())
            names.push_back(entry.name);
        return names;
    };
    ASSERT_EQ(selected(), std::vector<std::string>{"a.txt"});

    QTest::keyClick(files, Qt::Key_Insert); // a.txt off, on to b.txt
    EXPECT_TRUE(selected().empty());
    QTest::keyClick(files, Qt::Key_Space); // b.txt on
    EXPECT_EQ(selected(), std::vector<std::string>{"b.txt"});
    putKeyboardOn("LFileList", "a.txt");
    QTest::keyClick(files, Qt::Key_Insert);
    EXPECT_EQ(selected(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(control<QLineEdit>("LFilename")->text().toStdString(), "2 files");
}

// Ctrl+R in the Local pane reads its folder again, before the watch on the folder would.
TEST_F(CommandsTest, CtrlRInTheLocalPaneReadsTheFolderAgain)
{
    startActive();
    write("work/new.txt", "november");
    auto* files = control<QAbstractItemView>("LFileList");
    files->setFocus();
    const auto shows = [&] {
        const std::vector<std::string> shown = testsupport::shownTexts(*files);
        return std::count(shown.begin(), shown.end(), "new.txt");
    };
    ASSERT_EQ(shows(), 0);

    QTest::keyClick(files, Qt::Key_R, Qt::ControlModifier);

    EXPECT_EQ(shows(), 1);
    EXPECT_TRUE(takeRequests().empty());
}

// With the focus on neither pane (the status bar's button), a command acts on the pane that held it
// last.
TEST_F(CommandsTest, ACommandActsOnThePaneThatHeldTheFocusLast)
{
    startActive();
    control<QWidget>("RFileList")->setFocus();
    control<QWidget>("TransfersButton")->setFocus();
    ASSERT_TRUE(control<QWidget>("TransfersButton")->hasFocus());

    QTest::keyClick(control<QWidget>("TransfersButton"), Qt::Key_F5);

    const Lines requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("FromPath=C:\\data\\r.txt"), std::string::npos) << requests[0];
}

} // namespace

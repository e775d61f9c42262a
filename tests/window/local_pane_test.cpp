/*
 * Drives the local pane of the main window end to end. The fixture writes a small tree under
 * C:\work, start() opens the window there, and each test clicks files, types into the name box and
 * presses the pane's buttons LRename, LCopy, LDelete and LProperties. Every message box goes to
 * m_dialogs: setNextAnswer queues the answer to the next question, and shown() records each box's
 * text, style and title for exact comparison. Two parameterised suites cover rename and copy
 * targets (MoveCase) and names typed without a drive and a root (TypedNameCase). In both, the
 * answers are queued before the button is clicked.
 */
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "tests/support/local_pane_fixture.h"
#include "tests/support/temp_prefix.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/list_controls.h"

namespace {

using Names = std::vector<std::string>;
using testsupport::ShownBox;

// Answers queued for the next questions; the values come from window::button.
constexpr int Yes = window::button::Yes;
constexpr int No = window::button::No;

// The local pane over C:\work: a.txt, b.log, log, a hidden file and a subdirectory with one file.
class LocalPaneTest : public windowtest::LocalPaneFixture
{
  protected:
    // log has no extension, so *.log in the Properties test matches b.log alone, and LOG in the
    // delete test reaches it only through case. other/x.txt is a target outside the directory on
    // show, and root.txt is the only file at C:\.
    LocalPaneTest()
    {
        write("work/a.txt", "alpha");
        write("work/b.log", "bravo");
        write("work/log", "lima");
        write("work/.hidden.txt", "secret");
        write("work/sub/c.txt", "charlie");
        write("other/x.txt", "x-ray");
        write("root.txt", "");
        // C:\work is current, so start() opens the pane there.
        m_drives.setCurrentDirectory("C:\\work");
    }

    // A failure box: the stop style, what could not be done, then on a line of its own the file
    // system's cause.
    static void expectFailureBox(const ShownBox& box, const std::string& what)
    {
        // Style 16 and the title are checked on every failure box.
        EXPECT_EQ(box.style, 16) << box.text;
        EXPECT_EQ(box.title, "MOXDESK");
        ASSERT_TRUE(box.text.starts_with(what + "\r\n")) << box.text;
        // substr skips the two characters of "\r\n"; only the presence of the cause is checked,
        // not its wording.
        EXPECT_FALSE(box.text.substr(what.size() + 2).empty()) << "the cause";
    }
};

TEST_F(LocalPaneTest, TheListsFollowTheDirectoryOpened)
{
    start();
    EXPECT_EQ(listed(), (Names{"a.txt", "b.log", "log"}));

    openDirectory("sub");

    EXPECT_EQ(dirList()->path(), "C:\\work\\sub");
    EXPECT_EQ(fileList()->path(), "C:\\work\\sub");
    EXPECT_EQ(listed(), Names{"c.txt"});

    // Return on the tree's root item, C:\, opens the drive's root.
    dirList()->setCurrentItem(dirList()->topLevelItem(0));
    QTest::keyClick(dirList(), Qt::Key_Return);

    EXPECT_EQ(fileList()->path(), "C:\\");
    EXPECT_EQ(listed(), Names{"root.txt"});
}

TEST_F(LocalPaneTest, ADriveChangeShowsItsCurrentDirectoryAndADriveNotReadyChangesNothing)
{
    // D has a real host folder holding deep/d.txt, while E's folder is missing.
    m_prefix.addDrive('D', m_prefix.root() + "/d");
    testsupport::TempPrefix::writeFile(m_prefix.root() + "/d/deep/d.txt", "");
    m_prefix.addDrive('E', m_prefix.root() + "/missing-e", true);
    // Each drive keeps its own current directory. Setting C last makes C current, so start() opens
    // on C:\work while D keeps deep.
    m_drives.setCurrentDirectory("D:\\deep");
    m_drives.setCurrentDirectory("C:\\work");
    start();
    auto* drive = control<window::DriveListBox>("Drive");

    // Picking D shows the directory D kept, not its root.
    drive->setDrive('D');

    EXPECT_EQ(dirList()->path(), "D:\\deep");
    EXPECT_EQ(fileList()->path(), "D:\\deep");
    EXPECT_EQ(listed(), Names{"d.txt"});

    // A drive that cannot be read: the combo box shows e:, but the lists stay on D:\deep and no
    // box is shown.
    drive->setDrive('E');

    EXPECT_EQ(drive->currentText().toStdString(), "e:");
    EXPECT_EQ(dirList()->path(), "D:\\deep");
    EXPECT_EQ(fileList()->path(), "D:\\deep");
    EXPECT_EQ(listed(), Names{"d.txt"});
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(LocalPaneTest, AClickInTheFileListReplacesWhatWasTyped)
{
    start();
    type("C:\\typed\\by\\hand.txt");

    clickFile("b.log");
    EXPECT_EQ(typed(), "C:\\work\\b.log");

    // A click on the file already selected still puts its path back.
    type("C:\\typed.txt");
    clickFile("b.log");
    EXPECT_EQ(typed(), "C:\\work\\b.log");

    // The keyboard moves the selection as a click does.
    QTest::keyClick(fileList(), Qt::Key_Down);
    // Down from b.log moves to log, the next entry in the list.
    EXPECT_EQ(typed(), "C:\\work\\log");
}

TEST_F(LocalPaneTest, AFileInADrivesRootGetsOneBackslash)
{
    m_drives.setCurrentDirectory("C:\\");
    start();

    clickFile("root.txt");

    // The root's own backslash is not doubled when the name is joined to it.
    EXPECT_EQ(typed(), "C:\\root.txt");
}

TEST_F(LocalPaneTest, PropertiesShowTheFirstMatchingNameAndTheTimeOfTheFileNamed)
{
    testsupport::setModified(hostC("work/a.txt"), {2024, 2, 1, 10, 0, 0, 0});
    testsupport::setModified(hostC("work/.hidden.txt"), {2024, 2, 1, 10, 0, 0, 0});
    // Built with window::regionalDateTime, so the expected text follows the same formatting
    // whatever the locale.
    const std::string stamp = window::regionalDateTime({2024, 2, 1, 10, 0, 0, 0});
    start();

    // The typed path is matched without regard to case and may hold a pattern. Filename names the
    // first listed match, and the time line appears only when the path names an existing file
    // exactly. A directory, a missing name and an empty box give an empty Filename and no time.
    // The hidden file has a time but no Filename, since it is never listed.
    const struct
    {
        const char* path;
        std::string message;
    } cases[] = {
        {"C:\\work\\a.txt", "Filename: a.txt\r\nDate, time stamp: " + stamp + "\r\n"},
        {"c:\\WORK\\A.TXT", "Filename: a.txt\r\nDate, time stamp: " + stamp + "\r\n"},
        {"a.txt", "Filename: a.txt\r\nDate, time stamp: " + stamp + "\r\n"},
        {"C:\\work\\*.log", "Filename: b.log\r\n"},
        {"C:\\work\\nothing.txt", "Filename: \r\n"},
        {"C:\\work\\sub", "Filename: \r\n"},
        {"", "Filename: \r\n"},
        // A hidden file matches no name, but has a time.
        {"C:\\work\\.hidden.txt", "Filename: \r\nDate, time stamp: " + stamp + "\r\n"},
    };
    for (const auto& c : cases) {
        type(c.path);
        click("LProperties");
        // Every properties box has style 64 and the same title.
        EXPECT_EQ(m_dialogs.shown().back(), (ShownBox{c.message, 64, "Local file properties"})) << c.path;
    }
    // One box per click, and no others.
    EXPECT_EQ(m_dialogs.shown().size(), std::size(cases));
}

TEST_F(LocalPaneTest, DeleteAnsweredNoDeletesNothingAndRefreshes)
{
    start();
    type("C:\\work\\a.txt");
    // late.txt is written after start and before the click, so its presence in the list afterwards
    // shows the pane re-read the directory even after No.
    write("work/late.txt", "");
    m_dialogs.setNextAnswer(No);

    click("LDelete");

    // The question quotes the path as typed, after a line break, with style 20.
    const ShownBox question{"Are you sure you want to delete this file??\r\nC:\\work\\a.txt", 20,
                            "Are you sure?"};
    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>{question});
    EXPECT_TRUE(onDisk("work/a.txt"));
    EXPECT_EQ(listed(), (Names{"a.txt", "b.log", "late.txt", "log"}));
}

TEST_F(LocalPaneTest, DeleteTakesAFileSpecificationButNeverADirectory)
{
    write("work/a2.txt", "");
    // A directory whose name matches *.txt; it must survive the pattern.
    std::filesystem::create_directories(hostC("work/dir.txt"));
    start();

    const struct
    {
        const char* path;
        Names gone;
    } cases[] = {
        {"C:\\work\\sub", {}},
        {"C:\\work\\missing.txt", {}},
        {"C:\\work\\*.txt", {"work/a.txt", "work/a2.txt"}},
        {"C:\\work\\LOG", {"work/log"}},
    };
    for (const auto& c : cases) {
        m_dialogs.setNextAnswer(Yes);
        type(c.path);
        const std::size_t before = m_dialogs.shown().size();
        click("LDelete");
        for (const std::string& gone : c.gone)
            EXPECT_FALSE(onDisk(gone)) << c.path << ": " << gone;
        // Nothing to delete is a failure the user hears of.
        if (c.gone.empty()) {
            // before + 2: the question, then the failure box.
            ASSERT_EQ(m_dialogs.shown().size(), before + 2) << c.path;
            expectFailureBox(m_dialogs.shown().back(),
                             "The local file \"" + std::string(c.path) + "\" could not be deleted.");
        } else {
            EXPECT_EQ(m_dialogs.shown().size(), before + 1) << c.path << ": the question only";
        }
    }

    // The pattern spared the hidden file and the directory dir.txt. After the four clicks only
    // b.log is listed.
    EXPECT_TRUE(onDisk("work/sub/c.txt"));
    EXPECT_TRUE(onDisk("work/dir.txt"));
    EXPECT_TRUE(onDisk("work/.hidden.txt"));
    EXPECT_TRUE(onDisk("work/b.log"));
    EXPECT_EQ(listed(), Names{"b.log"});
}

// A listed name goes into LFilename as a path, where "a*" would be a pattern and " a.txt" might be
// read trimmed: each file picked in the list and deleted is that file alone.
TEST_F(LocalPaneTest, EachListedFileDeletesOnlyItself)
{
    write("work/a*", "star");
    write("work/a?", "query");
    write("work/ a.txt", "blank");
    write("work/a.txt ", "blank");
    start();
    Names listedBefore = window::entriesOf(*fileList());
    std::sort(listedBefore.begin(), listedBefore.end());
    // Seven names, two of which differ from a.txt only by a blank at one end.
    EXPECT_EQ(listedBefore, (Names{" a.txt", "a*", "a.txt", "a.txt ", "a?", "b.log", "log"}));

    deleteEachAlone(listedBefore);

    // Each of the seven deletions removed its own file, so nothing is left to list.
    EXPECT_EQ(listed(), Names{});
}

// "caf\xe9.txt" is not valid UTF-8: it is shown as "caf\ufffd.txt", whose bytes name another file
// here. Every action on the file picked acts on its own bytes.
TEST_F(LocalPaneTest, ANameThatIsNotValidTextIsActedOnByItsBytes)
{
    const std::string latin = "caf\xe9.txt";
    const std::string lookalike = "caf\xef\xbf\xbd.txt";
    testsupport::setModified(hostC("work/a.txt"), {2024, 2, 1, 10, 0, 0, 0});
    write("work/" + latin, "latin");
    write("work/" + lookalike, "lookalike");
    // The two files get different times, so the properties box shows which of them was read.
    testsupport::setModified(hostC("work/" + latin), {2024, 2, 1, 10, 0, 0, 0});
    testsupport::setModified(hostC("work/" + lookalike), {2023, 5, 6, 7, 8, 9, 0});
    start();

    clickFile(latin);
    // bytes() gives the picked name's own bytes, although the box shows its text form.
    EXPECT_EQ(lFilename()->bytes(), "C:\\work\\" + latin);
    click("LProperties");
    EXPECT_EQ(m_dialogs.shown().back(),
              (ShownBox{"Filename: " + latin + "\r\nDate, time stamp: " +
                            window::regionalDateTime({2024, 2, 1, 10, 0, 0, 0}) + "\r\n",
                        64, "Local file properties"}));

    m_dialogs.setNextAnswer(Yes);
    click("LDelete");
    EXPECT_EQ(
        m_dialogs.shown().back(),
        (ShownBox{"Are you sure you want to delete this file??\r\nC:\\work\\" + latin, 20, "Are you sure?"}));
    // The delete removed the latin-named file and left the file whose name is its shown text
    // untouched.
    EXPECT_FALSE(onDisk("work/" + latin));
    ASSERT_TRUE(onDisk("work/" + lookalike));
    EXPECT_EQ(read("work/" + lookalike), "lookalike");
}

TEST_F(LocalPaneTest, TheNameBoxGivesTheTextTypedOnceItIsEdited)
{
    const std::string latin = "caf\xe9.txt";
    write("work/" + latin, "latin");
    start();
    clickFile(latin);

    // Once text is typed, bytes() returns the typed text.
    type("C:\\work\\new.txt");
    EXPECT_EQ(lFilename()->bytes(), "C:\\work\\new.txt");
    // setBytes puts the raw name back. An edit then turns the box into typed text, so bytes()
    // gives the encoding of the text shown plus the x, not the raw name.
    lFilename()->setBytes("C:\\work\\" + latin);
    lFilename()->end(false);
    QTest::keyClicks(lFilename(), "x");
    EXPECT_EQ(lFilename()->bytes(), "C:\\work\\caf\xef\xbf\xbd.txtx");
    // Removing the x brings back the text shown for the set bytes, and with it the original bytes.
    QTest::keyClick(lFilename(), Qt::Key_Backspace);
    EXPECT_EQ(lFilename()->bytes(), "C:\\work\\" + latin) << "the text shown for the bytes again";
}

// A file removed by another program between the pick and the action: each of the three commands
// says which file it could not act on, and the list no longer shows it.
TEST_F(LocalPaneTest, AFileRemovedBeforeTheActionIsReported)
{
    const struct
    {
        const char* button;
        std::vector<int> answers;
        const char* failure;
    } cases[] = {
        {"LRename", {}, "The local file \"C:\\work\\a.txt\" could not be renamed to \"C:\\work\\new.txt\"."},
        {"LCopy", {}, "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\new.txt\"."},
        {"LDelete", {Yes}, "The local file \"C:\\work\\a.txt\" could not be deleted."},
    };
    start();
    for (const auto& c : cases) {
        // Each round rewrites a.txt and refreshes, so it can be picked again after the round
        // before removed it.
        write("work/a.txt", "alpha");
        fileList()->refresh();
        clickFile("a.txt");
        if (std::string(c.button) != "LDelete")
            type("C:\\work\\new.txt");
        // The file goes after the pick and before the click.
        std::filesystem::remove(hostC("work/a.txt"));
        for (int answer : c.answers)
            m_dialogs.setNextAnswer(answer);
        const std::size_t before = m_dialogs.shown().size();

        click(c.button);

        // Only the queued answers and the failure box are shown. There is no overwrite question,
        // since new.txt does not exist.
        ASSERT_EQ(m_dialogs.shown().size(), before + c.answers.size() + 1) << c.button;
        expectFailureBox(m_dialogs.shown().back(), c.failure);
        EXPECT_FALSE(onDisk("work/new.txt")) << c.button;
        // The list is re-read after the failure, so a.txt is gone from it.
        EXPECT_EQ(listed(), (Names{"b.log", "log"})) << c.button << ": refreshed";
    }
}

// Enter on an entry does what a click on it does.
TEST_F(LocalPaneTest, EnterOnAnEntryActsAsAClick)
{
    start();
    fileList()->setFocus();
    // NoUpdate makes b.log current without selecting it, so only Return can put its path into the
    // name box.
    fileList()->selectionModel()->setCurrentIndex(fileList()->model()->index(1, 0),
                                                  QItemSelectionModel::NoUpdate);
    QTest::keyClick(fileList(), Qt::Key_Return);
    EXPECT_EQ(typed(), "C:\\work\\b.log");

    const auto sub = dirList()->findItems(QStringLiteral("sub"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(sub.size(), 1);
    dirList()->setFocus();
    dirList()->setCurrentItem(sub[0]);
    // Keypad Enter, with its modifier, opens the directory just as Return does.
    QTest::keyClick(dirList(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dirList()->path(), "C:\\work\\sub");
    EXPECT_EQ(listed(), Names{"c.txt"});
}

// One rename or copy scenario: what is clicked and typed, the answers queued, and the boxes, files
// and refresh expected afterwards.
struct MoveCase
{
    const char* name;
    const char* button; // LRename or LCopy
    const char* select; // the file clicked in the list; nullptr for none
    const char* target; // LFilename's text when the button is clicked
    // Queued in order, one for each question the click raises.
    std::vector<int> answers;
    bool asks;           // the overwrite question is shown
    bool refuses;        // "Pick a diffirent filename!" is shown
    const char* failure; // what the failure box says could not be done; nullptr for no box
    std::vector<std::pair<std::string, std::string>> files; // relative path and content afterwards
    std::vector<std::string> missing;                       // relative paths gone afterwards
    // late.txt, written just before the click, is listed afterwards.
    bool refreshed;
};

// gtest prints a case by its name alone.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocalMoveTest : public LocalPaneTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(LocalMoveTest, RenameAndCopyAskFirstAndNeverReplaceUnasked)
{
    const MoveCase& c = GetParam();
    start();
    if (c.select != nullptr)
        clickFile(c.select);
    type(c.target);
    for (int answer : c.answers)
        m_dialogs.setNextAnswer(answer);
    // late.txt is written after start, so it shows in the list only if the command re-read the
    // directory.
    write("work/late.txt", "");
    control<QPushButton>(c.button)->setFocus(); // where a click on the button leaves the focus

    click(c.button);

    std::vector<ShownBox> boxes;
    if (c.asks)
        boxes.push_back({"Are you sure you want to overwrite this local file??\r\n" + std::string(c.target),
                         20, "Are you sure?"});
    if (c.refuses)
        boxes.push_back({"Pick a diffirent filename!", 64, "Nonsense"});
    std::vector<ShownBox> shown = m_dialogs.shown();
    // A failure box, when expected, comes last. It is checked by its prefix and dropped, and what
    // remains must equal the expected questions exactly.
    if (c.failure != nullptr) {
        ASSERT_EQ(shown.size(), boxes.size() + 1);
        expectFailureBox(shown.back(), c.failure);
        shown.pop_back();
    }
    EXPECT_EQ(shown, boxes);
    for (const auto& [path, content] : c.files) {
        ASSERT_TRUE(onDisk(path)) << path;
        EXPECT_EQ(read(path), content) << path;
    }
    for (const std::string& path : c.missing)
        EXPECT_FALSE(onDisk(path)) << path;
    const Names names = listed();
    EXPECT_EQ(std::find(names.begin(), names.end(), "late.txt") != names.end(), c.refreshed);
    // The focus moves to the name box only when the pane refuses the name.
    EXPECT_EQ(m_window->focusWidget() == lFilename(), c.refuses);
    // The name box keeps the target text, whatever the outcome.
    EXPECT_EQ(typed(), c.target);
}

std::string caseName(const ::testing::TestParamInfo<MoveCase>& param)
{
    // Used as the test name's suffix, so each name must be a valid identifier and unique.
    return param.param.name;
}

// Per button, the cases cover when the overwrite question comes (the picked file's own path, a
// name in another case, an existing file), what Yes and No then lead to, and which targets end in
// a failure box: a directory, a missing directory, rename onto an existing file. With no pick,
// nothing happens and the list is not re-read. After No, the list is not re-read either.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalMoveTest,
    ::testing::Values(
        MoveCase{"RenameToANewName",
                 "LRename",
                 "a.txt",
                 "C:\\work\\new.dat",
                 {},
                 false,
                 false,
                 nullptr,
                 {{"work/new.dat", "alpha"}},
                 {"work/a.txt"},
                 true},
        MoveCase{"CopyToANewName",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\new.dat",
                 {},
                 false,
                 false,
                 nullptr,
                 {{"work/new.dat", "alpha"}, {"work/a.txt", "alpha"}},
                 {},
                 true},
        MoveCase{"RenameIntoAnotherDirectory",
                 "LRename",
                 "a.txt",
                 "C:\\other\\moved.txt",
                 {},
                 false,
                 false,
                 nullptr,
                 {{"other/moved.txt", "alpha"}},
                 {"work/a.txt"},
                 true},
        MoveCase{"OwnPathAnsweredNo",
                 "LRename",
                 "a.txt",
                 "C:\\work\\a.txt",
                 {No},
                 true,
                 false,
                 nullptr,
                 {{"work/a.txt", "alpha"}},
                 {},
                 false},
        MoveCase{"OwnPathAnsweredYes",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\a.txt",
                 {Yes},
                 true,
                 true,
                 nullptr,
                 {{"work/a.txt", "alpha"}},
                 {},
                 false},
        MoveCase{"OtherCaseIsAnotherName",
                 "LRename",
                 "a.txt",
                 "C:\\work\\A.TXT",
                 {Yes},
                 true,
                 false,
                 nullptr,
                 {{"work/A.TXT", "alpha"}},
                 {"work/a.txt"},
                 true},
        MoveCase{"SubstringClashAnsweredNo",
                 "LCopy",
                 "a.txt",
                 "C:\\other\\catalog.txt",
                 {No},
                 true,
                 false,
                 nullptr,
                 {},
                 {"other/catalog.txt"},
                 false},
        MoveCase{"SubstringClashAnsweredYes",
                 "LCopy",
                 "a.txt",
                 "C:\\other\\catalog.txt",
                 {Yes},
                 true,
                 false,
                 nullptr,
                 {{"other/catalog.txt", "alpha"}},
                 {},
                 true},
        MoveCase{"RenameOntoAnExistingFileSaysWhy",
                 "LRename",
                 "a.txt",
                 "C:\\work\\b.log",
                 {Yes},
                 true,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be renamed to \"C:\\work\\b.log\".",
                 {{"work/a.txt", "alpha"}, {"work/b.log", "bravo"}},
                 {},
                 true},
        MoveCase{"CopyOntoAnExistingFileReplacesIt",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\b.log",
                 {Yes},
                 true,
                 false,
                 nullptr,
                 {{"work/a.txt", "alpha"}, {"work/b.log", "alpha"}},
                 {},
                 true},
        // The same file in another letter case: nothing to copy it onto.
        MoveCase{"CopyOntoItselfInAnotherCaseSaysWhy",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\A.TXT",
                 {Yes},
                 true,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\A.TXT\".",
                 {{"work/a.txt", "alpha"}},
                 {},
                 true},
        MoveCase{"CopyOntoAFileElsewhereAsks",
                 "LCopy",
                 "a.txt",
                 "C:\\other\\x.txt",
                 {No},
                 true,
                 false,
                 nullptr,
                 {{"other/x.txt", "x-ray"}},
                 {},
                 false},
        MoveCase{"CopyOntoAHiddenFileAsks",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\.hidden.txt",
                 {No},
                 true,
                 false,
                 nullptr,
                 {{"work/.hidden.txt", "secret"}},
                 {},
                 false},
        MoveCase{"RenameOntoAFileElsewhereSaysWhy",
                 "LRename",
                 "a.txt",
                 "C:\\other\\x.txt",
                 {},
                 false,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be renamed to \"C:\\other\\x.txt\".",
                 {{"other/x.txt", "x-ray"}, {"work/a.txt", "alpha"}},
                 {},
                 true},
        MoveCase{"CopyOntoADirectorySaysWhy",
                 "LCopy",
                 "a.txt",
                 "C:\\work\\sub",
                 {},
                 false,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\work\\sub\".",
                 {{"work/sub/c.txt", "charlie"}, {"work/a.txt", "alpha"}},
                 {},
                 true},
        MoveCase{"RenameIntoAMissingDirectorySaysWhy",
                 "LRename",
                 "a.txt",
                 "C:\\nowhere\\new.dat",
                 {},
                 false,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be renamed to \"C:\\nowhere\\new.dat\".",
                 {{"work/a.txt", "alpha"}},
                 {"nowhere"},
                 true},
        MoveCase{"CopyIntoAMissingDirectorySaysWhy",
                 "LCopy",
                 "a.txt",
                 "C:\\nowhere\\new.dat",
                 {},
                 false,
                 false,
                 "The local file \"C:\\work\\a.txt\" could not be copied to \"C:\\nowhere\\new.dat\".",
                 {{"work/a.txt", "alpha"}},
                 {"nowhere"},
                 true},
        MoveCase{"RenameWithNoFileSelectedDoesNothing",
                 "LRename",
                 nullptr,
                 "C:\\work\\new.dat",
                 {},
                 false,
                 false,
                 nullptr,
                 {{"work/a.txt", "alpha"}},
                 {"work/new.dat"},
                 false},
        MoveCase{"CopyWithNoFileSelectedDoesNothing",
                 "LCopy",
                 nullptr,
                 "C:\\work\\new.dat",
                 {},
                 false,
                 false,
                 nullptr,
                 {{"work/a.txt", "alpha"}},
                 {"work/new.dat"},
                 false}),
    caseName);

// A name typed without a drive and a root means a file in the directory on show, wherever the
// process's current directory is (here C:\work, while the lists show C:\work\sub). C:\work holds a
// decoy of the same name.
struct TypedNameCase
{
    // Used both by PrintTo and by the test-name lambda.
    const char* name;
    const char* button;
    const char* typed;
    std::vector<int> answers;
    // Every box expected, in order, and no others.
    std::vector<ShownBox> boxes;
    std::vector<std::pair<std::string, std::string>> files; // relative path and content afterwards
    std::vector<std::string> missing;                       // relative paths gone afterwards
};

void PrintTo(const TypedNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedNameTest : public LocalPaneTest, public ::testing::WithParamInterface<TypedNameCase>
{
};

TEST_P(TypedNameTest, ANameWithoutADriveAndARootIsTakenInTheDirectoryOnShow)
{
    const TypedNameCase& c = GetParam();
    // The decoy sits in C:\work, the process's current directory, and must keep its content in
    // every case, so any name taken against that directory shows up.
    write("work/c.txt", "decoy");
    // .keep makes sub\deeper exist for the case that moves a file into it.
    write("work/sub/deeper/.keep", "");
    // The time is set for the Properties case.
    testsupport::setModified(hostC("work/sub/c.txt"), {2024, 2, 1, 10, 0, 0, 0});
    start();
    openDirectory("sub");
    ASSERT_EQ(fileList()->path(), "C:\\work\\sub");
    // The drive's current directory stays C:\work after the lists move to sub.
    ASSERT_EQ(m_drives.currentDirectory(), "C:\\work");
    clickFile("c.txt");
    type(c.typed);
    for (int answer : c.answers)
        m_dialogs.setNextAnswer(answer);

    click(c.button);

    EXPECT_EQ(m_dialogs.shown(), c.boxes);
    for (const auto& [path, content] : c.files) {
        ASSERT_TRUE(onDisk(path)) << path;
        EXPECT_EQ(read(path), content) << path;
    }
    for (const std::string& path : c.missing)
        EXPECT_FALSE(onDisk(path)) << path;
    EXPECT_EQ(read("work/c.txt"), "decoy");
    // The name box keeps the text as typed, even when the command resolves it to another path.
    EXPECT_EQ(typed(), c.typed) << "the name box keeps what was typed";
}

// A bare name, a name with blanks and a relative path resolve in C:\work\sub. A full path goes
// where it says, and a leading backslash means the root of the drive. "C:" with no root is taken
// in the directory on show. Each missing path checks that the file did not land in C:\work
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNameTest,
    ::testing::Values(TypedNameCase{"RenameToABareName",
                                    "LRename",
                                    "renamed.txt",
                                    {},
                                    {},
                                    {{"work/sub/renamed.txt", "charlie"}},
                                    {"work/sub/c.txt", "work/renamed.txt"}},
                      TypedNameCase{"CopyToABareName",
                                    "LCopy",
                                    "copy.txt",
                                    {},
                                    {},
                                    {{"work/sub/copy.txt", "charlie"}, {"work/sub/c.txt", "charlie"}},
                                    {"work/copy.txt"}},
                      TypedNameCase{"CopyToANameWithBlanks",
                                    "LCopy",
                                    "my copy of it.txt",
                                    {},
                                    {},
                                    {{"work/sub/my copy of it.txt", "charlie"}},
                                    {"work/my copy of it.txt"}},
                      TypedNameCase{"RenameIntoASubdirectoryOfTheDirectoryOnShow",
                                    "LRename",
                                    "deeper\\moved.txt",
                                    {},
                                    {},
                                    {{"work/sub/deeper/moved.txt", "charlie"}},
                                    {"work/sub/c.txt"}},
                      TypedNameCase{"CopyToAFullPathGoesThere",
                                    "LCopy",
                                    "C:\\other\\full.txt",
                                    {},
                                    {},
                                    {{"other/full.txt", "charlie"}},
                                    {}},
                      TypedNameCase{"CopyToThisDrivesRoot",
                                    "LCopy",
                                    "\\top.txt",
                                    {},
                                    {},
                                    {{"top.txt", "charlie"}},
                                    {"work/sub/top.txt"}},
                      TypedNameCase{"CopyOnThisDriveWithoutARoot",
                                    "LCopy",
                                    "C:drive.txt",
                                    {},
                                    {},
                                    {{"work/sub/drive.txt", "charlie"}},
                                    {"work/drive.txt"}},
                      // The same name as the file picked, typed bare: the file's own path.
                      TypedNameCase{
                          "RenameToItsOwnBareName",
                          "LRename",
                          "c.txt",
                          {Yes},
                          {{"Are you sure you want to overwrite this local file??\r\nC:\\work\\sub\\c.txt",
                            20, "Are you sure?"},
                           {"Pick a diffirent filename!", 64, "Nonsense"}},
                          {{"work/sub/c.txt", "charlie"}},
                          {}},
                      TypedNameCase{"DeleteABareName",
                                    "LDelete",
                                    "c.txt",
                                    {Yes},
                                    {{"Are you sure you want to delete this file??\r\nC:\\work\\sub\\c.txt",
                                      20, "Are you sure?"}},
                                    {},
                                    {"work/sub/c.txt"}},
                      TypedNameCase{"PropertiesOfABareName",
                                    "LProperties",
                                    "c.txt",
                                    {},
                                    {{"Filename: c.txt\r\nDate, time stamp: " +
                                          window::regionalDateTime({2024, 2, 1, 10, 0, 0, 0}) + "\r\n",
                                      64, "Local file properties"}},
                                    {{"work/sub/c.txt", "charlie"}},
                                    {}}),
    [](const ::testing::TestParamInfo<TypedNameCase>& param) { return std::string(param.param.name); });

} // namespace

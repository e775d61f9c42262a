/*
 * Tests the local and remote path boxes, where a path is typed and Enter is pressed. Each local
 * case types a text while C:\work is on show, then checks that the file list and the folder tree
 * both end up on one folder, and that a failure shows one message box and leaves the typed text in
 * the box. Each remote case types a text while node-a's C:\data is on show and expects one
 * Call_Directory request for the resolved directory. The remote box shows that directory only once
 * its listing comes back. Every test calls start() before it touches a control.
 */
#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/display_text.h"
#include "window/list_controls.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::ShownBox;

// The window on C:\work (a.txt, the folder sub) with C:\other beside it, node-a's C:\data on show.
class PathBoxesTest : public windowtest::ListingTest
{
  protected:
    // The files are written before each test calls start(), so the first listing of C:\work
    // already holds a.txt and the folder sub.
    PathBoxesTest()
    {
        write("work/a.txt", "alpha");
        write("work/sub/c.txt", "charlie");
        write("other/x.txt", "x-ray");
    }

    // Types text into a path box and presses Enter there.
    void enter(const char* box, const std::string& text)
    {
        // Focus goes to the box first, as it would for a user's typing, and the text goes in
        // through displayText, the form the box itself shows.
        auto* path = control<window::TextBox>(box);
        path->setFocus();
        path->setText(window::displayText(text));
        QTest::keyClick(path, Qt::Key_Return);
    }

    std::string shownIn(const char* box) const
    {
        // The shown text is turned back into bytes, so it compares directly with the byte strings
        // in the case tables.
        return window::bytesOf(control<window::TextBox>(box)->text());
    }
    // The file list and the tree each report their own folder, and the local tests check both, so
    // Enter has to move the two together.
    std::string localFolder() const { return control<window::FileListBox>("LFileList")->path(); }
    std::string treeFolder() const { return control<window::DirListBox>("LDirList")->path(); }
};

struct LocalCase
{
    const char* name;
    const char* typed;
    const char* folder; // the folder on show afterwards
    const char* told;   // the start of the message box's text; none when empty
};

// Google Test prints a parameter through PrintTo in failure messages, and printing only the case
// name keeps those messages short.
void PrintTo(const LocalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Typed texts resolve against C:\work: "..\\other" becomes C:\other, and "c:/other/" gets an
// upper-case drive, backslashes and no trailing separator. "a.txt" resolves to C:\work\a.txt,
// which is a file, so the message quotes that full path. A missing drive gets its own wording.
const LocalCase localCases[] = {
    {"AFullPath", "C:\\work\\sub", "C:\\work\\sub", ""},
    {"ANameInTheFolderOnShow", "sub", "C:\\work\\sub", ""},
    {"SlashesAndATrailingOne", "c:/other/", "C:\\other", ""},
    {"AFolderAbove", "..\\other", "C:\\other", ""},
    {"TheDrivesRoot", "\\", "C:\\", ""},
    {"AMissingFolder", "C:\\nope", "C:\\work", "There is no local folder \"C:\\nope\"."},
    {"AFile", "a.txt", "C:\\work", "There is no local folder \"C:\\work\\a.txt\"."},
    {"ADriveThatIsNotThere", "Q:\\x", "C:\\work", "The local folder \"Q:\\x\" cannot be shown.\r\n"},
};

class LocalPathTest : public PathBoxesTest, public ::testing::WithParamInterface<LocalCase>
{
};

TEST_P(LocalPathTest, EnterShowsTheFolderTypedOrSaysWhyNot)
{
    const LocalCase& c = GetParam();
    start();
    ASSERT_EQ(shownIn("LPath"), "C:\\work");

    enter("LPath", c.typed);

    EXPECT_EQ(localFolder(), c.folder);
    EXPECT_EQ(treeFolder(), c.folder);
    // On success the box is rewritten with the folder in its resolved form. On failure it keeps
    // the raw typed text.
    if (std::string(c.told).empty()) {
        EXPECT_TRUE(m_dialogs.shown().empty());
        EXPECT_EQ(shownIn("LPath"), c.folder);
    } else {
        ASSERT_EQ(m_dialogs.shown().size(), 1u);
        // rfind with position 0 finds told only at the very start, so this checks that the message
        // begins with it and may go on past it.
        EXPECT_EQ(m_dialogs.shown()[0].text.rfind(c.told, 0), 0u) << m_dialogs.shown()[0].text;
        EXPECT_EQ(shownIn("LPath"), c.typed) << "left to be put right";
    }
    // A local path is handled entirely in the window and never sends a request to the engine.
    EXPECT_TRUE(takeRequests().empty());
}

// Each instance is named after its case, for example
// Window/LocalPathTest.EnterShowsTheFolderTypedOrSaysWhyNot/AFullPath.
INSTANTIATE_TEST_SUITE_P(Window, LocalPathTest, ::testing::ValuesIn(localCases),
                         [](const ::testing::TestParamInfo<LocalCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PathBoxesTest, TheLocalPathBoxFollowsTheFolderOnShow)
{
    start();
    auto* tree = control<window::DirListBox>("LDirList");
    // The search is exact and recursive, so it finds the folder named sub wherever it sits in the
    // tree.
    const auto sub = tree->findItems(QStringLiteral("sub"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(sub.size(), 1);
    tree->setCurrentItem(sub[0]);
    // Opening the folder through the tree, not by Enter, must also update the path box.
    tree->openCurrent();

    EXPECT_EQ(shownIn("LPath"), "C:\\work\\sub");
}

struct RemoteCase
{
    const char* name;
    const char* typed;
    const char* directory; // the directory asked for on node-a
};

void PrintTo(const RemoteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Remote texts resolve against C:\data. "\\" gives C: with no trailing backslash, unlike the local
// case, "..\\y" gives C:\y, and "D:/x/" gives D:\x.
const RemoteCase remoteCases[] = {
    {"AFullPath", "C:\\logs", "C:\\logs"}, {"ANameInTheDirectoryOnShow", "docs", "C:\\data\\docs"},
    {"TheDrivesTop", "\\", "C:"},          {"AnotherDrivesFolder", "D:/x/", "D:\\x"},
    {"AFolderBeside", "..\\y", "C:\\y"},
};

class RemotePathTest : public PathBoxesTest, public ::testing::WithParamInterface<RemoteCase>
{
};

TEST_P(RemotePathTest, EnterAsksForTheListingOfTheDirectoryTypedOnTheNodeOnShow)
{
    const RemoteCase& c = GetParam();
    start();
    // A listing must be on show first, because it supplies the node that the request is sent to.
    showListing("C:\\data", {{"r.txt", "1", ""}});
    ASSERT_EQ(window::bytesOf(control<QLabel>("RNode")->text()), "node-a");
    ASSERT_EQ(shownIn("RPath"), "C:\\data");

    enter("RPath", c.typed);

    EXPECT_EQ(takeRequests(), Lines{"ReturnFile=C:\\MOX\\Return\r\nToName=node-a\r\nToPath=" +
                                    std::string(c.directory) + "\r\nmoxAction=Call_Directory\r\n"});
    EXPECT_TRUE(m_dialogs.shown().empty());

    // An empty listing of the asked-for directory stands in for the engine's answer, and only
    // after it does the box change.
    showListing(c.directory, {});
    EXPECT_EQ(shownIn("RPath"), c.directory);
}

INSTANTIATE_TEST_SUITE_P(Window, RemotePathTest, ::testing::ValuesIn(remoteCases),
                         [](const ::testing::TestParamInfo<RemoteCase>& param) {
                             return std::string(param.param.name);
                         });

// Before a listing is on show there is no node to ask: the box says so and sends nothing.
TEST_F(PathBoxesTest, ARemotePathTypedBeforeAnyListingAsksNothing)
{
    start();
    ASSERT_TRUE(shownIn("RPath").empty());

    enter("RPath", "C:\\logs");

    EXPECT_TRUE(takeRequests().empty());
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].text.rfind("No remote listing is on show yet.", 0), 0u);
}

} // namespace

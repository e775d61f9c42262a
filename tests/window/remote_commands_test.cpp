/*
 * Drives the window's remote-file buttons against a listing the fixture puts on show, and checks
 * two results of each click: the boxes the scripted dialogs recorded and the request files the
 * window wrote. Answers are queued with setNextAnswer before a click and used by the boxes that
 * click raises. takeRequests hands back what was written since the last call, so each check sees
 * only its own clicks. Helpers build the expected boxes and request text, so a change of a
 * question's wording or style is made once here.
 */
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/list_controls.h"

namespace {

using testsupport::ShownBox;
using windowtest::Entries;
using Requests = std::vector<std::string>;

// Button codes the scripted dialogs hand back as the user's answer, queued before the click that
// raises the box.
constexpr int Yes = window::button::Yes;
constexpr int No = window::button::No;

// A request file as the window writes it.
constexpr auto request = windowtest::requestText;

// Tests compare whole ShownBox values, so the text (question, CR LF, path), the style 20 and the
// title must all match.
ShownBox sure(const std::string& question, const std::string& path)
{
    return {question + "\r\n" + path, 20, "Are you sure?"};
}

// A question about a file of a node names the node too.
ShownBox sureOnNodeA(const std::string& question, const std::string& path)
{
    return sure(question, path + " on node-a");
}

// A delete question answers No when Enter is pressed.
ShownBox sureToDeleteOnNodeA(const std::string& path)
{
    // The added 0x100 is the 256 that the navigation test calls "second button first"; here it
    // makes Enter pick No.
    return {"Are you sure you want to delete this file??\r\n" + path + " on node-a", 20 + 0x100,
            "Are you sure?"};
}

// Matched byte for byte against the shown text, doubled question marks included.
const std::string overwriteLocal = "Are you sure you want to overwrite this local file??";
const std::string overwriteRemote = "Are you sure you want to overwrite this remote file??";

// Adds readers for the remote name box and the program log to the listing fixture.
class RemoteCommandsTest : public windowtest::ListingTest
{
  protected:
    std::string remoteName() const { return control<window::TextBox>("RFilename")->text().toStdString(); }
    std::string log() const { return programLog(); }
};

TEST_F(RemoteCommandsTest, DownloadAsksWhenAListedLocalNameOccursInTheRemotePath)
{
    write("work/a", "local");
    start();
    showListing("C:\\data", {});

    // The local directory holds a file named "a", and the question comes when that name occurs
    // anywhere in the remote path, ignoring case: "C:\\DATA\\x.txt" and "C:\\data\\x.txt" ask,
    // though the file lands as x.txt, while "C:\\node\\b.txt" and "b.txt" contain no "a" and go
    // out unasked.
    const struct
    {
        const char* remote;
        std::vector<int> answers;
        bool asks;
        const char* destination;
        bool sends;
        const char* source; // the remote path sent
    } cases[] = {
        {"C:\\DATA\\x.txt", {No}, true, "C:\\work\\x.txt", false, "C:\\DATA\\x.txt"},
        {"C:\\data\\x.txt", {Yes}, true, "C:\\work\\x.txt", true, "C:\\data\\x.txt"},
        {"C:\\node\\b.txt", {}, false, "C:\\work\\b.txt", true, "C:\\node\\b.txt"},
        // A bare name is a file of the directory on show.
        {"b.txt", {}, false, "C:\\work\\b.txt", true, "C:\\data\\b.txt"},
    };
    for (const auto& c : cases) {
        type("RFilename", c.remote);
        for (int answer : c.answers)
            m_dialogs.setNextAnswer(answer);
        // The dialog recorder keeps the boxes of earlier cases, so only the growth in count is
        // checked.
        const std::size_t shownBefore = m_dialogs.shown().size();

        click("Download");

        if (c.asks) {
            ASSERT_EQ(m_dialogs.shown().size(), shownBefore + 1) << c.remote;
            EXPECT_EQ(m_dialogs.shown().back(), sure(overwriteLocal, c.destination)) << c.remote;
        } else {
            EXPECT_EQ(m_dialogs.shown().size(), shownBefore) << c.remote;
        }
        // Keys in the order the window writes them; Overwrite sits between ToPath and moxAction,
        // and only when a question was asked.
        Entries entries{{"ReturnFile", "C:\\MOX\\Return"},
                        {"FromName", "node-a"},
                        {"FromPath", c.source},
                        {"ToName", "Desk One"},
                        {"ToPath", c.destination}};
        if (c.asks)
            entries.emplace_back("Overwrite", "Yes"); // only a Yes lets the request through
        entries.emplace_back("moxAction", "Copy");
        // A No writes nothing at all, not a request without Overwrite.
        const Requests expected = !c.sends ? Requests{} : Requests{request(entries)};
        EXPECT_EQ(takeRequests(), expected) << c.remote;
    }
}

// The local list was read before the file existed, yet Download still asks, so the question must
// come from the file on disk and not from the list alone.
TEST_F(RemoteCommandsTest, DownloadNeverReplacesALocalFileUnasked)
{
    start();
    showListing("C:\\data", {{"new.txt", "5", ""}});
    clickRemoteFile("new.txt");
    // Made after the local list was read: the list cannot name it.
    write("work/new.txt", "keep me");
    m_dialogs.setNextAnswer(No);

    click("Download");

    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>{sure(overwriteLocal, "C:\\work\\new.txt")});
    EXPECT_EQ(takeRequests(), Requests{});
}

// The file goes into the remote directory on show under its own name, wherever it lies locally.
TEST_F(RemoteCommandsTest, UploadCopiesIntoTheRemoteDirectoryOnShow)
{
    // The typed name A.TXT is joined to the shown directory, not to its local one; the listed
    // a.txt clashes with it ignoring case, so both clicks ask and only the Yes sends, with
    // Overwrite=Yes.
    start();
    showListing("C:\\data", {{"a.txt", "1", ""}, {"b.txt", "2", ""}});
    const std::string upload = request({{"ReturnFile", "C:\\MOX\\Return"},
                                        {"FromName", "Desk One"},
                                        {"FromPath", "C:\\work\\A.TXT"},
                                        {"ToName", "node-a"},
                                        {"ToPath", "C:\\data\\A.TXT"},
                                        {"Overwrite", "Yes"},
                                        {"moxAction", "Copy"}});
    type("LFilename", "C:\\work\\A.TXT");

    m_dialogs.setNextAnswer(No);
    click("Upload");
    EXPECT_EQ(takeRequests(), Requests{});

    m_dialogs.setNextAnswer(Yes);
    click("Upload");
    EXPECT_EQ(takeRequests(), Requests{upload});

    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>(2, sureOnNodeA(overwriteRemote, "C:\\data\\A.TXT")));
}

// With nothing listed no name can clash, so none of the three buttons asks and each writes one
// request.
TEST_F(RemoteCommandsTest, AnEmptyRemoteListNeverAsksToOverwrite)
{
    start();
    showListing("C:\\data", {});
    type("LFilename", "C:\\work\\a.txt");
    type("RFilename", "C:\\data\\a.txt");

    for (const char* button : {"Upload", "RCopy", "RRename"})
        click(button);

    EXPECT_TRUE(m_dialogs.shown().empty());
    const Requests sent = takeRequests();
    // sent[1] is RCopy's request; unlike Download and Upload it has no FromName key.
    ASSERT_EQ(sent.size(), 3u);
    // With no entry selected the source is the directory and "\" alone.
    EXPECT_EQ(sent[1], request({{"ReturnFile", "C:\\MOX\\Return"},
                                {"FromPath", "C:\\data\\"},
                                {"ToName", "node-a"},
                                {"ToPath", "C:\\data\\a.txt"},
                                {"moxAction", "Copy"}}));
}

// One row of the copy/rename table: answers are queued before the click, boxes lists every box
// expected in order, and focusInRFilename says whether focus ends in the remote name box.
struct CopyOrRenameCase
{
    const char* name;
    const char* target; // RFilename's text; nullptr keeps what the click put there
    std::vector<int> answers;
    std::vector<ShownBox> boxes;
    bool sends;
    bool focusInRFilename;
};

// Each row runs once for RCopy and once for RRename; the pair's first member is the button's
// object name.
class RemoteCopyOrRenameTest : public RemoteCommandsTest,
                               public ::testing::WithParamInterface<std::pair<const char*, CopyOrRenameCase>>
{
};

TEST_P(RemoteCopyOrRenameTest, TheSameNameIsRefusedFirstThenAClashAsks)
{
    const auto& [button, c] = GetParam();
    start();
    showListing("C:\\data", {{"a.txt", "1", ""}, {"b.txt", "2", ""}});
    // The click puts C:\data\a.txt in RFilename, so a null target makes source and target the same
    // path.
    clickRemoteFile("a.txt");
    if (c.target != nullptr)
        type("RFilename", c.target);
    for (int answer : c.answers)
        m_dialogs.setNextAnswer(answer);
    // Focus starts elsewhere so the last check shows whether the click moved it into RFilename;
    // only the SamePath refusal does.
    control<window::TextBox>("LFilename")->setFocus();

    click(button);

    EXPECT_EQ(m_dialogs.shown(), c.boxes);
    const std::string action = std::string(button) == "RCopy" ? "Copy" : "Rename";
    Requests expected;
    if (c.sends) {
        Entries entries{{"ReturnFile", "C:\\MOX\\Return"},
                        {"FromPath", "C:\\data\\a.txt"},
                        {"ToName", "node-a"},
                        {"ToPath", c.target}};
        // Among sending cases, a box means the overwrite question was asked and answered Yes; the
        // refusal case never sends.
        if (!c.boxes.empty())
            entries.emplace_back("Overwrite", "Yes"); // the overwrite question was answered Yes
        entries.emplace_back("moxAction", action);
        expected.push_back(request(entries));
    }
    EXPECT_EQ(takeRequests(), expected);
    EXPECT_EQ(m_window->focusWidget() == control<window::TextBox>("RFilename"), c.focusInRFilename);
}

// Lets the failure output name a parameter as, say, "RCopy SamePath" instead of dumping its bytes.
void PrintTo(const std::pair<const char*, CopyOrRenameCase>& c, std::ostream* os)
{
    *os << c.first << " " << c.second.name;
}

const ShownBox refusal{"Pick a diffirent filename!", 64, "Nonsense"};

std::vector<std::pair<const char*, CopyOrRenameCase>> copyOrRenameCases()
{
    // Only the exact same path is refused; another case of it counts as a clash and asks.
    // SubstringClash shows the clash test is by containment: "C:\\data\\ab.txt.old" holds the
    // listed "b.txt", so it asks though no listed file has that name.
    const std::vector<CopyOrRenameCase> cases = {
        {"SamePath", nullptr, {}, {refusal}, false, true},
        {"OtherCaseAnsweredNo",
         "C:\\DATA\\A.TXT",
         {No},
         {sureOnNodeA(overwriteRemote, "C:\\DATA\\A.TXT")},
         false,
         false},
        {"OtherCaseAnsweredYes",
         "C:\\DATA\\A.TXT",
         {Yes},
         {sureOnNodeA(overwriteRemote, "C:\\DATA\\A.TXT")},
         true,
         false},
        {"NoClash", "C:\\data\\new.txt", {}, {}, true, false},
        {"SubstringClash",
         "C:\\data\\ab.txt.old",
         {Yes},
         {sureOnNodeA(overwriteRemote, "C:\\data\\ab.txt.old")},
         true,
         false},
    };
    std::vector<std::pair<const char*, CopyOrRenameCase>> all;
    for (const char* button : {"RCopy", "RRename"})
        for (const CopyOrRenameCase& c : cases)
            all.emplace_back(button, c);
    return all;
}

// Gives test names such as Cases/RemoteCopyOrRenameTest.RCopySubstringClash.
std::string copyOrRenameName(const ::testing::TestParamInfo<std::pair<const char*, CopyOrRenameCase>>& param)
{
    return std::string(param.param.first) + param.param.second.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteCopyOrRenameTest, ::testing::ValuesIn(copyOrRenameCases()),
                         copyOrRenameName);

// Delete asks even with nothing listed, and its request names only the target, without From keys.
TEST_F(RemoteCommandsTest, DeleteAlwaysAsksAndSendsOnlyOnYes)
{
    start();
    showListing("C:\\data", {});
    type("RFilename", "C:\\data\\a.txt");

    m_dialogs.setNextAnswer(No);
    click("RDelete");
    EXPECT_EQ(takeRequests(), Requests{});

    m_dialogs.setNextAnswer(Yes);
    click("RDelete");
    EXPECT_EQ(takeRequests(), Requests{request({{"ReturnFile", "C:\\MOX\\Return"},
                                                {"ToName", "node-a"},
                                                {"ToPath", "C:\\data\\a.txt"},
                                                {"moxAction", "Delete"}})});

    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>(2, sureToDeleteOnNodeA("C:\\data\\a.txt")));
}

// Names that are not valid UTF-8 look alike on screen ("caf\ufffd.txt"); each request names the file
// picked by its own bytes.
TEST_F(RemoteCommandsTest, ANameThatIsNotValidTextGoesIntoEveryRequestByItsBytes)
{
    // A lone 0xE9 byte is not valid UTF-8, and the second listed name is the UTF-8 of U+FFFD that
    // the first shows as, so picking by the displayed text could send the wrong file.
    const std::string latin = "caf\xe9.txt";
    const std::string localLatin = "n\xe9.txt";
    write("work/" + localLatin, "local");
    start();
    showListing("C:\\data", {{latin, "5", ""}, {"caf\xef\xbf\xbd.txt", "9", ""}});
    const std::string remotePath = "C:\\data\\" + latin;

    clickRemoteFile(latin);
    // The Yes answers the delete question; Download asks nothing, as the local name "n\xe9.txt"
    // does not occur in the remote path.
    m_dialogs.setNextAnswer(Yes);
    click("RDelete");
    click("Download");
    click("RProperties");

    EXPECT_EQ(takeRequests(), (Requests{request({{"ReturnFile", "C:\\MOX\\Return"},
                                                 {"ToName", "node-a"},
                                                 {"ToPath", remotePath},
                                                 {"moxAction", "Delete"}}),
                                        request({{"ReturnFile", "C:\\MOX\\Return"},
                                                 {"FromName", "node-a"},
                                                 {"FromPath", remotePath},
                                                 {"ToName", "Desk One"},
                                                 {"ToPath", "C:\\work\\" + latin},
                                                 {"moxAction", "Copy"}})}));
    // The properties text carries the raw bytes as well.
    EXPECT_EQ(m_dialogs.shown(), (std::vector<ShownBox>{sureToDeleteOnNodeA(remotePath),
                                                        {"Filename: " + latin + "\r\nSize (in bytes): 5\r\n",
                                                         64, "Remote file properties"}}));

    auto* localFiles = control<window::FileListBox>("LFileList");
    ASSERT_EQ(window::entriesOf(*localFiles), std::vector<std::string>{localLatin});
    // Row 0 is the only local entry; the upload sends no Overwrite key, because the remote list
    // holds no such name.
    QTest::mouseClick(localFiles->viewport(), Qt::LeftButton, {},
                      localFiles->visualRect(localFiles->model()->index(0, 0)).center());
    click("Upload");
    EXPECT_EQ(takeRequests(), Requests{request({{"ReturnFile", "C:\\MOX\\Return"},
                                                {"FromName", "Desk One"},
                                                {"FromPath", "C:\\work\\" + localLatin},
                                                {"ToName", "node-a"},
                                                {"ToPath", "C:\\data\\" + localLatin},
                                                {"moxAction", "Copy"}})});
}

// The log lines of one RProperties click, for the serial number as the log writes it.
std::string propertiesLog(const std::string& number, const std::string& message)
{
    // The number keeps the blanks around it as the log writes it, for example " 2 ".
    return "About to determine properties (2)\r\n2 - Found file under serial number:" + number +
           "\r\n2 - About to construct message (2.5)\r\n2.5 - Constructed message: [" + message +
           "]\r\n2 - About to display message box\r\n\r\n";
}

TEST_F(RemoteCommandsTest, PropertiesDescribeTheFileClickedLastAsTheEngineWroteIt)
{
    start();
    showListing("C:\\data",
                {{"a.txt", "10", "01.02.2024 10:00:00"}, {"b.txt", "1024", ""}, {"c.txt", "", ""}});

    // The serial number is the position of the entry clicked last, 0 with no click. An empty size
    // drops the size line, as for c.txt; a date stamp adds a last line with no CR LF after it, as
    // for a.txt.
    const struct
    {
        const char* click; // nullptr for no click
        const char* number;
        std::string message;
    } cases[] = {
        {nullptr, " 0 ", "Filename: \r\n"},
        {"b.txt", " 2 ", "Filename: b.txt\r\nSize (in bytes): 1024\r\n"},
        {"a.txt", " 1 ", "Filename: a.txt\r\nSize (in bytes): 10\r\nDate, time stamp: 01.02.2024 10:00:00"},
        {"c.txt", " 3 ", "Filename: c.txt\r\n"},
    };
    for (const auto& c : cases) {
        if (c.click != nullptr)
            clickRemoteFile(c.click);
        // What the user types afterwards does not change which file is described.
        type("RFilename", "C:\\data\\b.txt");
        // Log taken before the click so only this click's lines are compared.
        const std::string before = log();

        click("RProperties");

        EXPECT_EQ(m_dialogs.shown().back(), (ShownBox{c.message, 64, "Remote file properties"}));
        EXPECT_EQ(log().substr(before.size()), propertiesLog(c.number, c.message));
    }
    // One box per case and no request: Properties reads only what is on show and asks the engine
    // for nothing.
    EXPECT_EQ(m_dialogs.shown().size(), std::size(cases));
    EXPECT_EQ(takeRequests(), Requests{});
}

// The engine may answer a newer request before the next tick shows it: the file clicked is still
// the one of the listing on show, and Compare and Properties describe that one. (Properties lets
// the window catch up before its box, and the watch then shows the newer listing: Compare goes
// first.)
TEST_F(RemoteCommandsTest, CompareAndPropertiesDescribeTheListingOnShowNotANewerOneInTheDatabank)
{
    // The local b.txt is 20 bytes, the size shown for b.txt, so Compare reports them equal; the
    // newer listing's 999 must not be used.
    write("work/b.txt", "twenty bytes exactly");
    start();
    showListing("C:\\data", {{"a.txt", "10", "01.02.2024 10:00:00"}, {"b.txt", "20", ""}});
    clickRemoteFile("b.txt");
    type("LFilename", "C:\\work\\b.txt");
    // The engine's answer to a newer request, not yet shown: b.txt there is another file.
    write("MOX/Return", "CurrentDir=C:\\other\r\nFile1=b.txt\r\nIsADir1=No\r\nByteSize1=999\r\n"
                        "DateTimeStamp1=01.02.2024 10:00:00\r\nNew=Yes\r\n");
    const std::string before = log();

    // No answers Compare's "Details?" question.
    m_dialogs.setNextAnswer(No);
    click("Compare");
    click("RProperties");

    const std::string properties = "Filename: b.txt\r\nSize (in bytes): 20\r\n";
    EXPECT_EQ(m_dialogs.shown(), (std::vector<ShownBox>{{"Local file is just as big.\r\n\r\nDetails?", 68,
                                                         "Compare local and remote file"},
                                                        {properties, 64, "Remote file properties"}}));
    // Up to the box; what the window did while it caught up follows.
    const std::string untilTheBox = propertiesLog(" 2 ", properties);
    // The last two characters of the expected log are cut so that whatever the window logs while
    // it catches up may follow the box line.
    EXPECT_EQ(log().substr(before.size(), untilTheBox.size() - 2),
              untilTheBox.substr(0, untilTheBox.size() - 2));
    EXPECT_EQ(takeRequests(), Requests{});
}

} // namespace

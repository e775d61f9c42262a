#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QTest>

#include "tests/support/listing_fixture.h"
#include "tests/support/local_pane_fixture.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/list_controls.h"

// Names that are legal here but would change on their way through a request file, or act as a
// pattern in a path: the local pane shows them and acts on each by its bytes.

namespace {

using Names = std::vector<std::string>;
using testsupport::ShownBox;

constexpr int Yes = window::button::Yes;

const Names oddNames = {"k=", " lead", "trail ", "a:b", "star*", "starfish"};

Names sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// C:\work holds a file of each odd name, its content its name, and C:\work\dirs a folder of each,
// holding one file named after the folder with ".txt" added.
class LocalNamesTest : public windowtest::LocalPaneFixture
{
  protected:
    LocalNamesTest()
    {
        for (const std::string& name : oddNames) {
            write("work/" + name, name);
            write("work/dirs/" + name + "/" + name + ".txt", name);
        }
        m_drives.setCurrentDirectory("C:\\work");
    }
};

TEST_F(LocalNamesTest, EveryNameShowsInTheLocalLists)
{
    write("work/tab\tname", "");
    // A backslash would part the name in two in the Windows path the pane hands around.
    write("work/back\\slash", "");
    std::filesystem::create_directories(hostC("work/dirs/back\\slash"));
    start();

    Names expected = oddNames;
    expected.push_back("tab\tname");
    EXPECT_EQ(sorted(window::entriesOf(*fileList())), sorted(expected));
    // Each shows in its visible form: the tab is written so that it is seen.
    const std::string shownTab = window::bytesOf(window::shownText("tab\tname"));
    EXPECT_NE(shownTab, "tab\tname");
    const Names shown = listed();
    EXPECT_NE(std::find(shown.begin(), shown.end(), shownTab), shown.end()) << shownTab;

    openDirectory("dirs");
    QStringList folders;
    const QTreeWidgetItem* current = dirList()->currentItem();
    ASSERT_NE(current, nullptr);
    for (int i = 0; i < current->childCount(); ++i)
        folders.push_back(current->child(i)->text(0));
    for (const std::string& name : oddNames)
        EXPECT_TRUE(folders.contains(window::shownText(name))) << "[" << name << "]";
    EXPECT_EQ(folders.size(), static_cast<qsizetype>(oddNames.size()));
}

TEST_F(LocalNamesTest, AFolderOfSuchANameIsEnteredAndListsItsOwnFiles)
{
    start();
    for (const std::string& name : oddNames) {
        openDirectory("dirs");
        openDirectory(name);

        EXPECT_EQ(dirList()->path(), "C:\\work\\dirs\\" + name);
        EXPECT_EQ(fileList()->path(), "C:\\work\\dirs\\" + name);
        EXPECT_EQ(window::entriesOf(*fileList()), Names{name + ".txt"}) << "[" << name << "]";
    }
}

TEST_F(LocalNamesTest, DeleteOfStarDeletesItAlone)
{
    start();
    clickFile("star*");
    EXPECT_EQ(lFilename()->bytes(), "C:\\work\\star*");

    m_dialogs.setNextAnswer(Yes);
    click("LDelete");

    EXPECT_FALSE(onDisk("work/star*"));
    ASSERT_TRUE(onDisk("work/starfish"));
    EXPECT_EQ(read("work/starfish"), "starfish");
    Names left = oddNames;
    std::erase(left, "star*");
    EXPECT_EQ(sorted(window::entriesOf(*fileList())), sorted(left));
}

// Rename and copy take the file picked as it stands, and the name typed as typed.
TEST_F(LocalNamesTest, RenameAndCopyOfStarTouchItAlone)
{
    start();
    clickFile("star*");
    type("C:\\work\\copied");
    click("LCopy");
    EXPECT_EQ(read("work/copied"), "star*");

    clickFile("star*");
    type("C:\\work\\renamed");
    click("LRename");
    EXPECT_EQ(read("work/renamed"), "star*");
    EXPECT_FALSE(onDisk("work/star*"));
    EXPECT_EQ(read("work/starfish"), "starfish");
    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>{});
}

TEST_F(LocalNamesTest, PropertiesAndDeleteTakeTheNamePickedByItsBytes)
{
    start();
    for (const std::string& name : oddNames) {
        clickFile(name);
        click("LProperties");
        ASSERT_FALSE(m_dialogs.shown().empty());
        EXPECT_TRUE(m_dialogs.shown().back().text.starts_with("Filename: " + name + "\r\nDate, time stamp: "))
            << m_dialogs.shown().back().text;
    }
    deleteEachAlone(oddNames);
}

// The window over node-a, for what goes to the engine.
class NamesToTheEngineTest : public windowtest::ListingTest
{
};

// A request file reads its values trimmed and drops a line that ends with "=": such a name is never
// sent, and the user hears why.
TEST_F(NamesToTheEngineTest, UploadAndCompareOfANameARequestCannotCarryAreRefusedInWords)
{
    struct Case
    {
        std::string name;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"trail ", "ends with a blank"}, {" lead", "starts with a blank"}, {"k=", "ends with \"=\""},
        {"star*", "holds \"*\""},        {"a:b", "holds \":\""},
    };
    for (const Case& c : cases)
        write("work/" + c.name, c.name);
    start();
    showListing("C:\\data", {{"x.txt", "1", ""}});

    auto* localFiles = control<window::FileListBox>("LFileList");
    for (const Case& c : cases) {
        for (const char* command : {"Upload", "Compare"}) {
            const std::vector<std::string> entries = window::entriesOf(*localFiles);
            const auto found = std::find(entries.begin(), entries.end(), c.name);
            ASSERT_NE(found, entries.end()) << "[" << c.name << "]";
            localFiles->pick(static_cast<int>(found - entries.begin()));
            m_dialogs.setNextAnswer(Yes);
            click(command);

            EXPECT_EQ(takeRequests(), std::vector<std::string>{}) << command << " [" << c.name << "]";
            ASSERT_FALSE(m_dialogs.shown().empty());
            const ShownBox& box = m_dialogs.shown().back();
            EXPECT_EQ(box.style, 16) << box.text;
            EXPECT_NE(box.text.find("C:\\work\\" + c.name), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("\"" + c.name + "\" " + c.why), std::string::npos) << box.text;
        }
    }
}

} // namespace

/*
 * Tests the engine's file actions (copy, rename, delete, compare and the refreshed listing)
 * against real files below node-a's drive and the host's C:. Most tests queue requests through the
 * fixture, run one pass, then check the host files, whether the request still waits, and the keys
 * of the return file C:\mox\ret. Each request names a ReturnFile, and `returnedValue` reads that
 * file, so a test that reuses it across several passes has to reset or edit it in between. The
 * last test skips the request loop: it builds a NodeMap from the engine config and calls
 * FileActions directly.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/node_path.h"
#include "engine/request_failure.h"
#include "engine_fixture.h"
#include "protocol/return_databank.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

using FileActionsTest = EngineTest;

TEST_F(FileActionsTest, UploadCopiesBetweenNodesKeepingTheModificationTime)
{
    // The source's modification time is set to a fixed second so that the check on the target can
    // compare it exactly.
    write("work/report.txt", "local bytes");
    setModified(hostC("work/report.txt"), 1600000000);
    writeHost(nodeA("in/.keep"), "");
    // FromName local-pc and ToName node-a make this a copy from one node to another, not a copy
    // within one node.
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromName", "local-pc"},
                  {"FromPath", "C:\\work\\report.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\in\\report.txt"},
                  {"moxAction", "Copy"}});
    pass();

    EXPECT_EQ(readHost(nodeA("in/report.txt")), "local bytes");
    EXPECT_EQ(modifiedOf(nodeA("in/report.txt")), 1600000000);
    // The folder must not be empty, and the loop allows only report.txt and the .keep written
    // above, so any partial file left by the copy fails the test.
    EXPECT_EQ(fs::directory_iterator(nodeA("in")) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(nodeA("in")))
        EXPECT_TRUE(entry.path().filename() == "report.txt" || entry.path().filename() == ".keep")
            << "left behind: " << entry.path();
    EXPECT_FALSE(requestWaits("1"));
    // A copy that succeeds sets no message box, so MSGBOX must be anything but "Yes".
    EXPECT_NE(returnedValue("MSGBOX"), "Yes") << "success says nothing";
}

TEST_F(FileActionsTest, CopyWithoutFromNameStaysOnTheTargetNodeAndReplacesTheTargetWhenAllowed)
{
    writeHost(nodeA("d/a.txt"), "new content");
    // The old target is longer than the new content, so "new content" read back proves the old
    // bytes were truncated, not just overwritten at the front.
    writeHost(nodeA("d/b.txt"), "old content that is longer");
    // ToPath B.TXT differs from the existing b.txt only in letter case, and the check reads
    // d/b.txt: the existing file is replaced, and no second file is made.
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\d\\a.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\B.TXT"},
                  {"Overwrite", "Yes"},
                  {"moxAction", "Copy"}});
    pass();
    EXPECT_EQ(readHost(nodeA("d/b.txt")), "new content");
    EXPECT_EQ(readHost(nodeA("d/a.txt")), "new content");
}

TEST_F(FileActionsTest, RenameMovesAndReplacesWhenAllowed)
{
    writeHost(nodeA("d/a.txt"), "a");
    writeHost(nodeA("d/b.txt"), "b");
    writeHost(nodeA("e/.keep"), "");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\d\\a.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\b.txt"},
                  {"Overwrite", "Yes"},
                  {"moxAction", "Rename"}});
    // Request 2 moves d\b.txt, which request 1 has just filled with "a". So e/c.txt holding "a"
    // shows that both requests ran in the same pass and in their numbered order.
    request("2", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\d\\b.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\e\\c.txt"},
                  {"moxAction", "Rename"}});
    pass();
    EXPECT_FALSE(existsHost(nodeA("d/a.txt")));
    EXPECT_FALSE(existsHost(nodeA("d/b.txt")));
    EXPECT_EQ(readHost(nodeA("e/c.txt")), "a");
}

// A target that exists is replaced only when the request carries "Overwrite" = "Yes"; otherwise the
// user is told and both files stay as they were, wherever the target lies.
TEST_F(FileActionsTest, ExistingTargetIsReplacedOnlyWithOverwriteYes)
{
    // One row of the table: the action, the ToPath sent, the host path of the file already
    // standing there, the Overwrite value (none means the key is left out), and whether the target
    // must end up replaced.
    struct Case
    {
        const char* what;
        const char* action;
        const char* target;     // ToPath
        const char* targetHost; // the existing target, below node-a's drive
        std::optional<std::string> overwrite;
        bool replaced;
    };
    // Only the two rows with "Yes" expect a replacement. A target that differs in letter case, or
    // that lies in another directory, is refused just the same.
    const Case cases[] = {
        {"copy, no key", "Copy", "C:\\d\\b.txt", "d/b.txt", std::nullopt, false},
        {"copy, No", "Copy", "C:\\d\\b.txt", "d/b.txt", "No", false},
        {"copy onto another letter case", "Copy", "C:\\d\\B.TXT", "d/b.txt", std::nullopt, false},
        {"copy, Yes", "Copy", "C:\\d\\b.txt", "d/b.txt", "Yes", true},
        {"rename, no key", "Rename", "C:\\d\\b.txt", "d/b.txt", std::nullopt, false},
        {"rename into another directory", "Rename", "C:\\other\\b.txt", "other/b.txt", std::nullopt, false},
        {"rename onto another letter case", "Rename", "C:\\d\\B.TXT", "d/b.txt", std::nullopt, false},
        {"rename, Yes", "Rename", "C:\\other\\b.txt", "other/b.txt", "Yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied, not deleted: the engine holds the drive's folder, which Windows then keeps.
        for (const auto& entry : fs::directory_iterator(nodeA("")))
            fs::remove_all(entry.path());
        // The return file of the previous case is removed so that MSGBOX and its text can only
        // come from this case.
        fs::remove(hostC("mox/ret"));
        writeHost(nodeA("d/a.txt"), "source");
        writeHost(nodeA(c.targetHost), "the user's file");
        std::vector<std::pair<std::string, std::string>> entries{{"ReturnFile", "C:\\mox\\ret"},
                                                                 {"FromPath", "C:\\d\\a.txt"},
                                                                 {"ToName", "node-a"},
                                                                 {"ToPath", c.target}};
        // An empty optional leaves the Overwrite key out altogether, which is tested apart from an
        // explicit "No".
        if (c.overwrite)
            entries.emplace_back("Overwrite", *c.overwrite);
        entries.emplace_back("moxAction", c.action);
        request("1", entries);
        pass();

        EXPECT_FALSE(requestWaits("1"));
        EXPECT_EQ(readHost(nodeA(c.targetHost)), c.replaced ? "source" : "the user's file");
        // The source survives unless a rename replaced the target. A refused rename and any copy
        // both leave d/a.txt in place.
        EXPECT_EQ(existsHost(nodeA("d/a.txt")), !(c.replaced && std::string(c.action) == "Rename"));
        if (c.replaced) {
            EXPECT_NE(returnedValue("MSGBOX"), "Yes");
            continue;
        }
        EXPECT_EQ(readHost(nodeA("d/a.txt")), "source");
        EXPECT_EQ(returnedValue("MSGBOX"), "Yes");
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
        const std::string text = returnedValue("MSGBOX_Text");
        // The message names the target's directory. A targetHost starting with 'd' gives "C:\d\",
        // and "other/b.txt" gives "C:\other\".
        EXPECT_NE(text.find(std::string("C:\\") + (c.targetHost[0] == 'd' ? "d\\" : "other\\")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("exists; nothing was changed"), std::string::npos) << text;
        // A refused request must leave no "mox-part" file anywhere below node-a's drive.
        for (const auto& entry : fs::recursive_directory_iterator(nodeA("")))
            EXPECT_EQ(entry.path().string().find("mox-part"), std::string::npos)
                << "left behind: " << entry.path();
    }
}

TEST_F(FileActionsTest, RenameToAnotherLetterCaseRenames)
{
    writeHost(nodeA("d/a.txt"), "a");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\d\\a.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\A.TXT"},
                  {"moxAction", "Rename"}});
    pass();
    // Listed, since a file system that ignores case finds "a.txt" under either name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(nodeA("d")))
        names.push_back(entry.path().filename().string());
    // The exact list of names proves the file now carries the new case, and that no second entry
    // exists.
    EXPECT_EQ(names, std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(readHost(nodeA("d/A.TXT")), "a");
}

TEST_F(FileActionsTest, DeleteRemovesTheFile)
{
    writeHost(nodeA("d/a.txt"), "a");
    writeHost(nodeA("d/b.txt"), "b");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\a.txt"},
                  {"moxAction", "Delete"}});
    pass();
    EXPECT_FALSE(existsHost(nodeA("d/a.txt")));
    EXPECT_TRUE(existsHost(nodeA("d/b.txt")));
    EXPECT_FALSE(requestWaits("1"));
}

TEST_F(FileActionsTest, ChangeToTheShownDirectoryListsItAgain)
{
    writeHost(nodeA("d/a.txt"), "a");
    writeHost(nodeA("d/b.txt"), "b");
    writeHost(nodeA("other/.keep"), "");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d"},
                  {"moxAction", "Call_Directory"}});
    pass();
    ASSERT_EQ(returnedValue("File2"), "b.txt");
    // Old=Yes is a key the engine did not write. It is checked after the next pass to show that
    // refreshing the listing keeps the other entries of the return file.
    write("mox/ret", read("mox/ret") + "Old=Yes\r\n");
    // As MOXDESK marks a listing seen.
    write("mox/ret", read("mox/ret").replace(read("mox/ret").find("New=Yes"), 7, "New=No "));

    // Deleting a.txt inside the directory just listed makes the engine list it again: File1
    // becomes b.txt, File2 becomes empty, and New is set back to Yes.
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\a.txt"},
                  {"moxAction", "Delete"}});
    pass();
    EXPECT_EQ(returnedValue("File1"), "b.txt");
    EXPECT_EQ(returnedValue("File2"), "");
    EXPECT_EQ(returnedValue("New"), "Yes");
    EXPECT_EQ(returnedValue("Old"), "Yes");

    // A change elsewhere leaves the listing alone.
    write("mox/ret", read("mox/ret").replace(read("mox/ret").find("New=Yes"), 7, "New=No "));
    // The copy changes C:\other, not the listed C:\d, so New keeps the "No " value the test wrote.
    // "New=No " has a trailing space so the replacement keeps the length of "New=Yes", 7
    // characters.
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\d\\b.txt"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\other\\b.txt"},
                  {"moxAction", "Copy"}});
    pass();
    EXPECT_EQ(returnedValue("New"), "No ");
}

TEST_F(FileActionsTest, CompareAnswersWithSizesTimesAndContents)
{
    write("work/a.txt", "same");
    writeHost(nodeA("a.txt"), "same");
    writeHost(nodeA("b.txt"), "diff");
    writeHost(nodeA("c.txt"), "longer");
    // work\a.txt and node-a's a.txt share both size and time. b.txt is older, so the local file is
    // "the first is newer". c.txt differs in size, 4 bytes against 6.
    setModified(hostC("work/a.txt"), 1700000000);
    setModified(nodeA("a.txt"), 1700000000);
    setModified(nodeA("b.txt"), 1600000000);
    const struct
    {
        std::string remote, expected;
    } cases[] = {
        {"C:\\a.txt", "sizes 4 and 4 bytes (the same)"},
        {"C:\\a.txt", "(the same); contents the same."},
        {"C:\\b.txt", "(the first is newer); contents different."},
        {"C:\\c.txt", "sizes 4 and 6 bytes (different)"},
    };
    for (const auto& c : cases) {
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", "local-pc"},
                      {"FromPath", "C:\\work\\a.txt"},
                      {"ToName", "node-a"},
                      {"ToPath", c.remote},
                      {"moxAction", "Compare"}});
        pass();
        EXPECT_NE(returnedValue("MSGBOX_Text").find(c.expected), std::string::npos)
            << returnedValue("MSGBOX_Text");
        // A compare answer is shown with type 64, while refusals elsewhere in this file carry 16.
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "64");
        EXPECT_EQ(returnedValue("MSGBOX"), "Yes");
        protocol::ReturnReader(m_data, "C:\\mox\\ret")
            .messageShown(); // the window shows it, the next may come
    }
}

// Without leave to replace, an existing target stays exactly as it was; a change of letter case of
// the same file is no replacement.
TEST_F(FileActionsTest, WithoutLeaveToReplaceAnExistingTargetStays)
{
    engine::NodeMap nodes(m_data, engine::readEngineConfig(m_data));
    engine::FileActions actions;
    const auto at = [&](const std::string& path) {
        return nodes.locate(nodes.find("node-a"), engine::parseNodePath(path));
    };
    const auto copy = [&](const std::string& to) {
        // Replace::Never forbids replacing an existing target, whatever its letter case.
        actions.copy(at("C:\\d\\new.txt"), at(to), engine::Replace::Never);
    };
    const auto rename = [&](const std::string& to) {
        actions.rename(at("C:\\d\\new.txt"), at(to), engine::Replace::Never);
    };
    const struct
    {
        std::string what;
        std::function<void()> action;
        bool refused;
        std::vector<std::string> namesAfter; // in d, sorted; "old.txt" always holds "old"
    } cases[] = {
        {"copy onto a file", [&] { copy("C:\\d\\old.txt"); }, true, {"new.txt", "old.txt"}},
        {"copy onto another case", [&] { copy("C:\\d\\OLD.TXT"); }, true, {"new.txt", "old.txt"}},
        {"rename onto a file", [&] { rename("C:\\d\\old.txt"); }, true, {"new.txt", "old.txt"}},
        {"copy to a free name", [&] { copy("C:\\d\\free.txt"); }, false, {"free.txt", "new.txt", "old.txt"}},
        {"rename to another case", [&] { rename("C:\\d\\NEW.TXT"); }, false, {"NEW.TXT", "old.txt"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(nodeA("d"));
        writeHost(nodeA("d/new.txt"), "new");
        writeHost(nodeA("d/old.txt"), "old");
        // The refusal text stays empty when the action succeeds. Only a RequestFailure is caught,
        // so any other exception fails the test.
        std::string refusal;
        try {
            c.action();
        } catch (const engine::RequestFailure& failure) {
            refusal = failure.what();
        }
        EXPECT_EQ(refusal.find("exists; nothing was changed") != std::string::npos, c.refused)
            << c.what << ": " << refusal;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(nodeA("d")))
            names.push_back(entry.path().filename().string());
        // The names are sorted because directory_iterator gives no fixed order, and namesAfter is
        // listed sorted.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.namesAfter) << c.what << ": nothing else, no partial file";
        EXPECT_EQ(readHost(nodeA("d/old.txt")), "old") << c.what;
    }
}

} // namespace
} // namespace enginetest

/*
 * Tests the Make_Directory action on node-a through the engine fixture. The constructor lays out
 * C:\d with file.txt and folder, and makes C:\outside on the host's C drive. makeDirectory clears
 * the return databank, sends request 1 through ask, and hands back MSGBOX_Text, so "" means
 * success. namesInD snapshots C:\d so a refused request can be shown to have changed nothing. The
 * last test checks that making a folder in the listed directory brings a fresh listing.
 */
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// node-a holds C:\d with a file, a folder and (where the host makes links) a link to each; beside the
// node, C:\outside stands for everything beyond its drive.
class MakeDirectoryTest : public EngineTest
{
  public:
    // Writing a .keep file is how each folder comes to stand. write is relative to the host's C
    // drive, which is where C:\outside comes from.
    MakeDirectoryTest()
    {
        writeHost(nodeA("d/file.txt"), "a file");
        writeHost(nodeA("d/folder/.keep"), "");
        write("outside/.keep", "");
    }

    // Request 1 of action on toPath of node-a, carried out.
    void ask(const std::string& action, const std::string& toPath)
    {
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-a"},
                      {"ToPath", toPath},
                      {"moxAction", action}});
        pass();
        // Every ask also checks that the engine took the request within that one pass.
        EXPECT_FALSE(requestWaits("1"));
    }
    // Makes toPath on node-a; gives the message it was answered with ("" for none).
    std::string makeDirectory(const std::string& toPath)
    {
        // Empties the return file so that the MSGBOX_Text read back can only come from this
        // request.
        write("mox/ret", "");
        ask("Make_Directory", toPath);
        return returnedValue("MSGBOX_Text");
    }

    // The names in C:\d of node-a, sorted, hidden ones but .keep included.
    std::vector<std::string> namesInD() const
    {
        std::vector<std::string> names;
        // directory_iterator yields dot names such as .keep as well, unlike the engine's listing.
        for (const auto& entry : fs::directory_iterator(nodeA("d")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The cases cover backslashes and forward slashes, a nested folder, the drive's top, an inner
// blank and a non-ASCII UTF-8 name.
TEST_F(MakeDirectoryTest, ANewFolderIsMadeInAFolderThatStands)
{
    const struct
    {
        std::string toPath, hostPath;
    } cases[] = {
        {"C:\\d\\new", "d/new"},
        {"C:/d/folder/deeper", "d/folder/deeper"},
        {"C:\\top", "top"},
        {"C:\\d\\with blank inside", "d/with blank inside"},
        {"C:\\d\\\xC3\xA4rger", "d/\xC3\xA4rger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toPath);
        EXPECT_EQ(makeDirectory(c.toPath), "") << "success says nothing";
        // As UTF-8 on every host, whatever the host's narrow paths take.
        const std::string made = nodeA(c.hostPath);
        const fs::path folder(std::u8string(made.begin(), made.end()));
        // symlink_status keeps a link to a folder from passing as a made folder.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST_F(MakeDirectoryTest, WhatCannotBeMadeIsRefusedInWordsAndNothingChanges)
{
    // Link cases run only where the host can make links; otherwise they are skipped below.
    const bool links = testsupport::linksAvailable();
    if (links) {
        ASSERT_TRUE(testsupport::makeLink("file.txt", nodeA("d/to-file"), false));
        ASSERT_TRUE(testsupport::makeLink("folder", nodeA("d/to-folder"), true));
        ASSERT_TRUE(testsupport::makeLink("gone", nodeA("d/dangling"), false));
        // out leads from node-a's C:\d to the host's C:\outside, beyond the node's drive.
        ASSERT_TRUE(testsupport::makeLink(hostC("outside"), nodeA("d/out"), true));
    }
#ifdef _WIN32
    // The tree follows no link at all here.
    const std::string linkAtName = "symbolic link";
#else
    // Off Windows, a link standing at the name is reported as existing already.
    const std::string linkAtName = "exists already";
#endif
    // Each expected text is matched as a substring of the message. The table covers a name taken
    // regardless of case, the drive's top, a missing or file parent, names a listing could not
    // show, a control character, a ".." climb, and a 1,025-byte name, one over the bound.
    const struct
    {
        std::string what, toPath, expected;
        bool needsLinks;
    } cases[] = {
        {"a file stands there", "C:\\d\\file.txt", "C:\\d\\file.txt on node-a exists already", false},
        {"a folder stands there", "C:\\d\\folder", "C:\\d\\folder on node-a exists already", false},
        {"a folder of that name in other letter case", "C:\\D\\FOLDER", "exists already", false},
        {"the drive's top", "C:\\", "exists already", false},
        {"the folder above is missing", "C:\\d\\missing\\new", "the folder holding C:\\d\\missing\\new",
         false},
        {"the folder above is a file", "C:\\d\\file.txt\\new", "the folder holding", false},
        {"a blank at the start of the name", "C:\\d\\ leading", "could not be shown in a listing", false},
        {"an equals sign at the end of the name", "C:\\d\\ends=", "could not be shown in a listing", false},
        {"a character no listing carries", "C:\\d\\a|b", "could not be shown in a listing", false},
        {"a control character", "C:\\d\\a\tb", "not allowed in a name", false},
        {"a climb out of the drive", "C:\\d\\..\\..\\escaped", "\"..\"", false},
        {"a name too long", "C:\\d\\" + std::string(1025, 'n'), "names longer than 1,024 bytes", false},
        {"a link to a file stands there", "C:\\d\\to-file", linkAtName, true},
        {"a link to a folder stands there", "C:\\d\\to-folder", linkAtName, true},
        {"a link to nothing stands there", "C:\\d\\dangling", linkAtName, true},
        {"a link on the way leads out of the drive", "C:\\d\\out\\planted", "symbolic link", true},
    };
    const std::vector<std::string> before = namesInD();
    for (const auto& c : cases) {
        if (c.needsLinks && !links)
            continue;
        SCOPED_TRACE(c.what);
        const std::string message = makeDirectory(c.toPath);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // Every refusal starts with "New folder ".
        EXPECT_EQ(message.rfind("New folder ", 0), 0u) << message;
        EXPECT_EQ(returnedValue("MSGBOX"), "Yes");
        // After each refusal, C:\d holds the same names, file.txt is still a plain file, and
        // nothing appears outside the drive, at the dangling link's target, or above C:\.
        EXPECT_EQ(namesInD(), before);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(nodeA("d/file.txt"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(hostC("outside/planted"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(nodeA("d/gone"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(hostC("escaped"))));
    }
    // The only entry is .keep, so even C:\D\FOLDER, which names this folder in other letter case,
    // added nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(nodeA("d/folder")), fs::directory_iterator()), 1)
        << "nothing was made in the folder standing at a refused name";
}

// The window shows the folder it is in: a folder made there appears at once, one made elsewhere
// leaves the listing alone.
TEST_F(MakeDirectoryTest, TheFolderOnShowIsListedAgainWithTheNewFolder)
{
    // C:\d lists folder, then file.txt, so File3 is empty.
    ask("Call_Directory", "C:\\d");
    ASSERT_EQ(returnedValue("File1"), "folder");
    ASSERT_EQ(returnedValue("File3"), "");
    // As the window marks a listing seen.
    write("mox/ret", read("mox/ret").replace(read("mox/ret").find("New=Yes"), 7, "New=No "));

    ask("Make_Directory", "C:\\d\\made");
    // The fresh listing puts both folders first: folder, then made, with file.txt moved to third.
    EXPECT_EQ(returnedValue("File1"), "folder");
    EXPECT_EQ(returnedValue("File2"), "made");
    EXPECT_EQ(returnedValue("IsADir2"), "Yes");
    EXPECT_EQ(returnedValue("New"), "Yes");
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");

    // Swaps in a string of the same seven bytes. A folder made outside the listed C:\d writes no
    // new listing, so New stays "No ".
    write("mox/ret", read("mox/ret").replace(read("mox/ret").find("New=Yes"), 7, "New=No "));
    ask("Make_Directory", "C:\\d\\folder\\inner");
    EXPECT_TRUE(fs::is_directory(nodeA("d/folder/inner")));
    EXPECT_EQ(returnedValue("New"), "No ");
}

} // namespace
} // namespace enginetest

/*
 * Drives the engine through its fixture to test directory listings. Each test writes a
 * Call_Directory request, either as raw databank text through listOn or as key-value pairs through
 * request, then runs one pass(). It then reads the answer from the return databank with returned,
 * returnedValue or read. The tests check the order and numbering of entries, how CurrentDir is
 * normalised, how a new listing replaces the old entry lines while other keys stay, which names
 * are left out and logged, and the entry bound. After a pass, requestWaits tells whether the
 * engine took the request.
 */
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/return_databank.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

using ListingTest = EngineTest;

// Writes request number 1 as CRLF-separated databank text, so every caller follows it with pass()
// before the next listOn reuses that number.
void listOn(EngineTest& test, const std::string& node, const std::string& path)
{
    test.write("mox/in/1", "ReturnFile=C:\\mox\\ret\r\nToName=" + node + "\r\nToPath=" + path +
                               "\r\nmoxAction=Call_Directory\r\n");
}

// Directories come first, then files, and each group is sorted ignoring case, so A.txt comes
// before b.txt and c.TXT. Names starting with a dot, whether files (.hidden) or folders (.secret),
// are left out, which leaves five entries and no File6. ByteSize is the file's length, so "bb"
// gives 2 and the empty c.TXT gives 0.
TEST_F(ListingTest, DirectoriesFirstThenFilesEachSortedRegardlessOfCaseHiddenLeftOut)
{
    writeHost(nodeA("Data/b.txt"), "bb");
    writeHost(nodeA("Data/A.txt"), "a");
    writeHost(nodeA("Data/c.TXT"), "");
    writeHost(nodeA("Data/.hidden"), "h");
    writeHost(nodeA("Data/zeta/.keep"), "");
    writeHost(nodeA("Data/Alpha/.keep"), "");
    writeHost(nodeA("Data/.secret/.keep"), "");
    // Pins b.txt, the fourth entry, to a fixed number of seconds, so that DateTimeStamp4 can be
    // compared with protocol::dateTimeStamp of the same seconds.
    fs::last_write_time(nodeA("Data/b.txt"), fs::file_time_type::clock::from_sys(
                                                 std::chrono::sys_seconds(std::chrono::seconds(1700000000))));
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\Data"},
                  {"moxAction", "Call_Directory"}});
    pass();

    const auto entries = returned();
    const std::string expected[][3] = {{"Alpha", "Yes", "0"},
                                       {"zeta", "Yes", "0"},
                                       {"A.txt", "No", "1"},
                                       {"b.txt", "No", "2"},
                                       {"c.TXT", "No", "0"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(entries.at("File" + n), expected[i][0]) << n;
        EXPECT_EQ(entries.at("IsADir" + n), expected[i][1]) << n;
        EXPECT_EQ(entries.at("ByteSize" + n), expected[i][2]) << n;
    }
    EXPECT_FALSE(entries.contains("File6"));
    EXPECT_EQ(entries.at("DateTimeStamp4"), protocol::dateTimeStamp(1700000000));
    EXPECT_EQ(entries.at("CurrentDir"), "C:\\Data");
    EXPECT_EQ(entries.at("CurrentNode"), "node-a");
    EXPECT_EQ(entries.at("New"), "Yes");
    // The raw bytes are needed to check line order, which the key-value view cannot show.
    const std::string bytes = read("mox/ret");
    EXPECT_LT(bytes.find("MSGBOX=No\r\n"), bytes.find("File1="));
    EXPECT_LT(bytes.find("New=Yes\r\n"), bytes.find("File1="))
        << "every flag the window decides on comes before the entries";
    // False means the engine consumed request 1 in this single pass.
    EXPECT_FALSE(requestWaits("1"));
}

// Checks only the shape: two digits, two digits and four digits separated by dots, then hours,
// minutes and seconds. The instant 0 is used because its value plays no part.
TEST_F(ListingTest, DateTimeStampIsDayMonthYearAndTime)
{
    EXPECT_TRUE(
        std::regex_match(protocol::dateTimeStamp(0), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
}

TEST_F(ListingTest, CurrentDirHasNoTrailingBackslashAndTheCaseOnDisk)
{
    writeHost(nodeA("Data/Logs/x"), "");
    writeHost(hostC("local/y"), "");
    // A bare drive and a drive with a backslash both give "C:", and a lower-case drive letter is
    // upper-cased. The node name matches regardless of case. Each component takes the case it has
    // on disk, so data\LOGS becomes Data\Logs. Forward slashes, doubled separators and "." are
    // folded away, and local-pc lists the host's own C drive.
    const struct
    {
        std::string node, path, currentDir;
    } cases[] = {
        {"node-a", "C:", "C:"},
        {"node-a", "c:\\", "C:"},
        {"NODE-A", "C:\\data\\LOGS\\", "C:\\Data\\Logs"},
        {"node-a", "C:/Data//Logs/.", "C:\\Data\\Logs"},
        {"local-pc", "C:\\Local", "C:\\local"},
    };
    for (const auto& c : cases) {
        listOn(*this, c.node, c.path);
        pass();
        EXPECT_EQ(returnedValue("CurrentDir"), c.currentDir) << c.path;
        // No spelling of the path may raise a message box.
        EXPECT_NE(returnedValue("MSGBOX"), "Yes") << c.path;
    }
}

// The old databank holds a three-entry listing, keys that are not numbered entries, and a line
// with no "=". After a one-entry listing, File2, IsADir2 and File3 must be gone, so a reader
// walking File1, File2, ... stops after one. FileX is not an entry key and stays, while New flips
// from No to Yes.
TEST_F(ListingTest, ShorterListingRemovesTheEarlierEntriesAndKeepsForeignKeys)
{
    write("mox/ret", "Old=Yes\r\nMSGBOX=No\r\nMSGBOX_Text=earlier\r\nMSGBOX_Type=64\r\nMSGBOX_Title=T\r\n"
                     "CurrentDir=C:\\x\r\nFile1=a\r\nIsADir1=No\r\nByteSize1=1\r\nDateTimeStamp1=s\r\n"
                     "File2=b\r\nIsADir2=No\r\nFile3=c\r\nFileX=kept\r\nNew=No\r\nno entry line\r\n");
    writeHost(nodeA("one/only.txt"), "1");
    listOn(*this, "node-a", "C:\\one");
    pass();

    const auto entries = returned();
    EXPECT_EQ(entries.at("File1"), "only.txt");
    for (const char* gone : {"File2", "IsADir2", "File3"})
        EXPECT_FALSE(entries.contains(gone)) << gone;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Old", "Yes"},
                                     {"MSGBOX", "No"},
                                     {"MSGBOX_Text", "earlier"},
                                     {"MSGBOX_Type", "64"},
                                     {"MSGBOX_Title", "T"},
                                     {"FileX", "kept"},
                                     {"New", "Yes"}})
        EXPECT_EQ(entries.at(key), value) << key;
    // The line without "=" survives untouched.
    EXPECT_NE(read("mox/ret").find("no entry line\r\n"), std::string::npos);
}

// The second request omits ToName and takes node-a from the first listing. The third omits both
// ToName and ToPath and lists C:\Data again, the directory of the second listing rather than the
// first.
TEST_F(ListingTest, RequestWithoutNodeOrPathTakesThoseOfTheLastListing)
{
    writeHost(nodeA("Data/sub/.keep"), "");
    listOn(*this, "node-a", "C:\\Data\\sub");
    pass();
    request("1", {{"ReturnFile", "C:\\mox\\ret"}, {"ToPath", "C:\\Data"}, {"moxAction", "Call_Directory"}});
    pass();
    EXPECT_EQ(returnedValue("CurrentNode"), "node-a");
    EXPECT_EQ(returnedValue("File1"), "sub");

    request("2", {{"ReturnFile", "C:\\mox\\ret"}, {"moxAction", "Call_Directory"}});
    pass();
    EXPECT_EQ(returnedValue("CurrentDir"), "C:\\Data") << "the same directory again";
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

// The name holds a CR followed by text shaped like a databank line. Written as is, it would add
// MSGBOX=Yes as a line of its own, so it must be dropped while "fine" stays. A missing key reads
// back as "".
TEST_F(ListingTest, NamesThatWouldBreakTheDatabankLineAreLeftOut)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows holds no names with control characters or bytes that are no UTF-8";
    writeHost(nodeA("d/fine"), "");
    writeHost(nodeA("d/bad\rMSGBOX=Yes"), "");
    listOn(*this, "node-a", "C:\\d");
    pass();
    EXPECT_EQ(returnedValue("File1"), "fine");
    EXPECT_EQ(returnedValue("File2"), "");
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

// Every name that a databank line cannot carry faithfully or a Windows name cannot hold is left out,
// whatever it is, a file or a directory, and the entries beside it stay. Read back as the window
// reads a listing (File1, File2, ... up to the first empty one), after the engine has rewritten the
// return databank for a message, the listing is whole.
TEST_F(ListingTest, NamesThatCannotBeShownFaithfullyAreLeftOutAndLogged)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows holds no names with control characters or bytes that are no UTF-8";
    const struct
    {
        std::string name;
        bool isDirectory;
        bool listed;
    } cases[] = {
        {" ", true, false},           {"b=", false, false},
        {"=b", false, true},          {"a=b", false, true},
        {" lead", false, false},      {"trail ", false, false},
        {"trail ", true, false},      {"mid dle", false, true},
        {"mid dle", true, true},      {"a*", false, false},
        {"a?", true, false},          {"a:b", false, false},
        {"a\\b", false, false},       {"a\"b", false, false},
        {"a<b>", false, false},       {"a|b", false, false},
        {"tab\tname", false, false},  {"bell\x07", false, false},
        {"del\x7f", false, false},    {"line\nfeed", false, false},
        {"caf\xe9.txt", false, true}, {"caf\xc3\xa9.txt", false, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "]");
        // A message text shorter than the next one, which then cannot be written in place.
        write("mox/ret", "MSGBOX=No\r\nMSGBOX_Text=x\r\n");
        // A fresh directory per case (d1, d2, ...) keeps the names left out in earlier cases out
        // of this listing and its log note.
        const std::string directory = "d" + std::to_string(++number);
        // Neighbours that sort before and after every name of the table.
        writeHost(nodeA(directory + "/!first.txt"), "");
        writeHost(nodeA(directory + "/~last.txt"), "");
        // ~sub is the only standing folder, so it is listed first. !first.txt and ~last.txt
        // bracket every file name of the table.
        writeHost(nodeA(directory + "/~sub/.keep"), "");
        if (c.isDirectory)
            fs::create_directory(nodeA(directory + "/" + c.name));
        else
            writeHost(nodeA(directory + "/" + c.name), "");
        listOn(*this, "node-a", "C:\\" + directory);
        pass();
        // A failing request: its message is written by rewriting the return databank.
        request("2", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\" + directory + "\\missing-file-with-a-long-name.txt"},
                      {"moxAction", "Delete"}});
        pass();
        // Stops the case unless the delete's message actually rewrote the databank, since the
        // check below is about the listing surviving that rewrite.
        ASSERT_NE(returnedValue("MSGBOX_Text").find("missing-file"), std::string::npos);
        m_data.Set("C:\\mox\\ret", "MSGBOX", "No");

        std::vector<std::string> listed;
        // Reads like the window, up to the first empty File<n>, so any gap left by the rewrite
        // would cut the list short and fail the comparison.
        for (int n = 1;; ++n) {
            const std::string name = m_data.Query("C:\\mox\\ret", "File" + std::to_string(n));
            if (name.empty())
                break;
            listed.push_back(name);
        }
        std::vector<std::string> expected{"~sub", "!first.txt", "~last.txt"};
        // A listed folder sorts before ~sub, at index 0. A listed file falls between !first.txt
        // and ~last.txt, at index 2.
        if (c.listed)
            expected.insert(expected.begin() + (c.isDirectory ? 0 : 2), c.name);
        EXPECT_EQ(listed, expected);
        const std::string note =
            "listing of C:\\" + directory + " on node-a left out 1 entry whose name cannot be shown";
        // The note, in its singular form, must appear exactly when the name was left out.
        EXPECT_EQ(log().find(note) != std::string::npos, !c.listed) << log();
    }
}

// Four unshowable names give the plural note with the count 4. The clean listing logs nothing, and
// its File1 shows that it replaced the first listing.
TEST_F(ListingTest, TheLogCountsTheEntriesLeftOutOfOneListing)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows holds no names with control characters or bytes that are no UTF-8";
    for (const char* name : {"a*", "b?", " c", "d="})
        writeHost(nodeA(std::string("many/") + name), "");
    writeHost(nodeA("many/fine.txt"), "");
    writeHost(nodeA("clean/fine.txt"), "");
    listOn(*this, "node-a", "C:\\many");
    pass();
    listOn(*this, "node-a", "C:\\clean");
    pass();

    EXPECT_EQ(returnedValue("File1"), "fine.txt");
    EXPECT_NE(log().find("listing of C:\\many on node-a left out 4 entries whose names cannot be shown"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("listing of C:\\clean"), std::string::npos) << "nothing left out, nothing said";
}

// The whole answer as it lands in the return databank: the old listing's lines go, every other line
// stays where it stood, and the new listing follows with "New" before its entries.
TEST_F(ListingTest, AListingReplacesTheOldOneByteForByte)
{
    writeHost(nodeA("d/b.txt"), "bb");
    writeHost(nodeA("d/A.txt"), "a");
    writeHost(nodeA("d/sub/.keep"), "");
    // One shared time lets a single stamp string serve all three entries below.
    for (const char* name : {"d/b.txt", "d/A.txt", "d/sub"})
        testsupport::setModifiedAt(nodeA(name), 1600000000);
    // The old databank mixes listing lines (CurrentNode, CurrentDir, File1 and its details, New)
    // with other keys and a blank line. In the expected bytes the listing lines are gone, the
    // blank line is dropped, the other keys keep their order, and the new listing is appended with
    // CurrentNode, CurrentDir and New ahead of the entries. The folder sub sorts first and has
    // ByteSize 0.
    write("mox/ret", "Old=Yes\r\nCurrentNode=node-a\r\nCurrentDir=C:\\old\r\nFile1=gone.txt\r\nIsADir1=No\r\n"
                     "ByteSize1=5\r\nDateTimeStamp1=01.01.2001 00:00:00\r\nMSGBOX=No\r\nNew=No\r\n\r\n"
                     "MSGBOX_Text=last one\r\n");
    listOn(*this, "node-a", "C:\\d");
    pass();

    const std::string stamp = protocol::dateTimeStamp(1600000000);
    EXPECT_EQ(read("mox/ret"), "Old=Yes\r\nMSGBOX=No\r\nMSGBOX_Text=last one\r\n"
                               "CurrentNode=node-a\r\nCurrentDir=C:\\d\r\nNew=Yes\r\n"
                               "File1=sub\r\nIsADir1=Yes\r\nByteSize1=0\r\nDateTimeStamp1=" +
                                   stamp +
                                   "\r\n"
                                   "File2=A.txt\r\nIsADir2=No\r\nByteSize2=1\r\nDateTimeStamp2=" +
                                   stamp +
                                   "\r\n"
                                   "File3=b.txt\r\nIsADir3=No\r\nByteSize3=2\r\nDateTimeStamp3=" +
                                   stamp + "\r\n");
}

// A directory holding more entries than a listing takes is refused in words, naming the bound, and
// the listing on show stays as it was.
TEST_F(ListingTest, ADirectoryOverTheEntryBoundIsRefusedInWords)
{
    // With the bound at 3, directories of 2 and 3 entries are listed, so the bound itself is
    // allowed, while 4 and 40 are refused.
    m_listingBounds.maxEntries = 3;
    writeHost(nodeA("shown/x.txt"), "");
    const struct
    {
        int entries;
        bool listed;
    } cases[] = {{2, true}, {3, true}, {4, false}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // Each case starts from an empty return file and a listing of C:\shown, so a refusal can
        // be seen leaving that listing in place.
        write("mox/ret", "");
        listOn(*this, "node-a", "C:\\shown");
        pass();
        const std::string directory = "d" + std::to_string(c.entries);
        // Alternates files (even i) and folders (odd i), so for 4 the directory holds f0, sub1, f2
        // and sub3, and both kinds count toward the bound.
        for (int i = 0; i < c.entries; ++i) {
            if (i % 2 == 0)
                writeHost(nodeA(directory + "/f" + std::to_string(i)), "");
            else
                writeHost(nodeA(directory + "/sub" + std::to_string(i) + "/.keep"), "");
        }
        listOn(*this, "node-a", "C:\\" + directory);
        pass();
        if (c.listed) {
            EXPECT_EQ(returnedValue("CurrentDir"), "C:\\" + directory);
            // A non-empty File<entries> shows that every entry made it into the listing.
            EXPECT_EQ(returnedValue("File" + std::to_string(c.entries)).empty(), false);
            EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
        } else {
            EXPECT_EQ(returnedValue("CurrentDir"), "C:\\shown");
            EXPECT_EQ(returnedValue("File1"), "x.txt");
            EXPECT_NE(returnedValue("MSGBOX_Text")
                          .find("the directory C:\\" + directory +
                                " on node-a holds more than 3 entries, more than a listing takes"),
                      std::string::npos)
                << returnedValue("MSGBOX_Text");
        }
        // A refused listing still consumes its request.
        EXPECT_FALSE(requestWaits("1"));
    }
}

} // namespace
} // namespace enginetest

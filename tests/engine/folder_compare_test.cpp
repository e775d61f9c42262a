#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/compare_rows.h"

namespace enginetest {
namespace {

constexpr long long T = 1'700'000'000;

// node-a holds C:\l and C:\r, which differ in every way a compare tells apart.
class FolderCompareTest : public EngineTest
{
  public:
    FolderCompareTest()
    {
        file("l/same.txt", "alpha", T);
        file("r/same.txt", "alpha", T);
        file("l/newer.txt", "new!", T + 100);
        file("r/newer.txt", "old!", T);
        file("l/hour.txt", "shift", T + 3600);
        file("r/hour.txt", "shift", T);
        file("l/onlyleft.txt", "l", T);
        file("r/onlyright.txt", "r", T);
        file("l/Case.txt", "case", T);
        file("r/case.txt", "case", T + 1);
        file("l/bytes.txt", "abcde", T);
        file("r/bytes.txt", "abcdX", T);
        file("l/sub/deep.txt", "deep", T);
        file("r/sub/deep.txt", "deeper", T);
        file("l/clash", "a file", T);
        file("r/clash/inner.txt", "in a folder", T);
        write("mox/ret", "");
    }

    void file(const std::string& relative, const std::string& bytes, long long time)
    {
        writeHost(nodeA(relative), bytes);
        setModified(nodeA(relative), time);
    }

    void ask(const std::string& recursive, const std::string& contents, const std::string& right = "C:\\r")
    {
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"},
                                     {"FromName", "node-a"},
                                     {"FromPath", "C:\\l"},
                                     {"ToName", "node-a"},
                                     {"ToPath", right}};
        if (!recursive.empty())
            entries.push_back({"Recursive", recursive});
        if (!contents.empty())
            entries.push_back({"Contents", contents});
        entries.push_back({"moxAction", "Compare_Folders"});
        request("1", entries);
    }

    // The compare databank as the window reads it; the test fails when none stands whole.
    protocol::CompareResult compared()
    {
        EXPECT_EQ(returnedValue("CompareNew"), "Yes");
        EXPECT_EQ(returnedValue("CompareFile"), "C:\\mox\\mox-compare.dat");
        std::optional<protocol::CompareResult> result =
            protocol::readCompareResult(m_data, "C:\\mox\\mox-compare.dat");
        EXPECT_TRUE(result);
        return result.value_or(protocol::CompareResult{});
    }

    static std::vector<std::string> rowsOf(const protocol::CompareResult& result)
    {
        std::vector<std::string> rows;
        for (const protocol::CompareRow& row : result.rows)
            rows.push_back(row.path + " " + protocol::compareKindName(row.kind));
        return rows;
    }
};

TEST_F(FolderCompareTest, RecursiveCompareGivesARowPerPathInTheWindowsOrder)
{
    ask("", "");
    pass();

    EXPECT_FALSE(requestWaits("1"));
    const protocol::CompareResult result = compared();
    EXPECT_EQ(rowsOf(result), (std::vector<std::string>{
                                  "bytes.txt Identical", "Case.txt Identical", "clash Clash",
                                  "clash\\inner.txt OnlyRight", "hour.txt OneHour", "newer.txt NewerLeft",
                                  "onlyleft.txt OnlyLeft", "onlyright.txt OnlyRight", "same.txt Identical",
                                  "sub Identical", "sub\\deep.txt SizeDiffers"}));
    EXPECT_EQ(result.leftNode, "node-a");
    EXPECT_EQ(result.leftPath, "C:\\l");
    EXPECT_EQ(result.rightPath, "C:\\r");
    EXPECT_TRUE(result.recursive);
    EXPECT_FALSE(result.contents);
    // Each side's own size and time stand in the row.
    const protocol::CompareRow& newer = result.rows[5];
    EXPECT_EQ(newer.left.time, T + 100);
    EXPECT_EQ(newer.right.time, T);
    EXPECT_EQ(newer.left.size, 4u);
    const protocol::CompareRow& folder = result.rows[9];
    EXPECT_TRUE(folder.left.directory && folder.right.directory);
    EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
    // The window finds the request the compare answers by its id in the states.
    std::uint64_t id = 0;
    for (const protocol::RequestState& state : states().requests)
        id = state.spoolNumber == "1" ? state.id : id;
    ASSERT_NE(id, 0u);
    EXPECT_NE(read("mox/mox-compare.dat").find("\r\nRequestId=" + std::to_string(id) + "\r\n"),
              std::string::npos);
}

TEST_F(FolderCompareTest, WithoutRecursionOnlyTheTwoFoldersThemselvesAreCompared)
{
    ask("No", "");
    pass();

    const protocol::CompareResult result = compared();
    EXPECT_FALSE(result.recursive);
    EXPECT_EQ(rowsOf(result),
              (std::vector<std::string>{"bytes.txt Identical", "Case.txt Identical", "clash Clash",
                                        "hour.txt OneHour", "newer.txt NewerLeft", "onlyleft.txt OnlyLeft",
                                        "onlyright.txt OnlyRight", "same.txt Identical", "sub Identical"}));
}

TEST_F(FolderCompareTest, ContentsTellFilesOfOneSizeAndTimeApartByTheirBytes)
{
    ask("Yes", "Yes");
    pass();

    const protocol::CompareResult result = compared();
    EXPECT_TRUE(result.contents);
    const std::vector<std::string> rows = rowsOf(result);
    EXPECT_EQ(rows.front(), "bytes.txt ContentDiffers");
    EXPECT_EQ(rows[1], "Case.txt Identical");
    EXPECT_EQ(rows[8], "same.txt Identical");
}

// The compare runs on a worker; its answer comes as the loop collects it.
TEST_F(FolderCompareTest, CompareOnAWorkerIsAnsweredWhenItEnds)
{
    ask("Yes", "Yes");
    while (engine().step())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    EXPECT_FALSE(requestWaits("1"));
    EXPECT_EQ(rowsOf(compared()).size(), 11u);
}

TEST_F(FolderCompareTest, MissingSideIsSaidInAMessageAndWritesNoCompare)
{
    ask("", "", "C:\\gone");
    pass();

    EXPECT_FALSE(requestWaits("1"));
    EXPECT_NE(returnedValue("MSGBOX_Text").find("does not exist"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("CompareNew"), "");
    EXPECT_FALSE(exists("mox/mox-compare.dat"));
}

TEST_F(FolderCompareTest, AFileForAFolderIsRefusedInWords)
{
    ask("", "", "C:\\l\\same.txt");
    pass();

    EXPECT_NE(returnedValue("MSGBOX_Text").find("is no folder"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("CompareNew"), "");
}

// A value of the two flags that is neither Yes nor No is no request at all.
TEST_F(FolderCompareTest, AnotherValueOfAFlagSetsTheRequestAside)
{
    ask("Deep", "");
    pass();

    EXPECT_FALSE(requestWaits("1"));
    EXPECT_NE(log().find("Recursive"), std::string::npos) << log();
    EXPECT_EQ(returnedValue("CompareNew"), "");
}

// The stop is asked between folders and between the blocks of each pair of files read: wherever it
// comes, the request waits, unanswered, and the next pass carries it out.
TEST_F(FolderCompareTest, CompareStoppedAnywhereWaitsForTheNextPass)
{
    const std::string big(3 * (1 << 20) + 5, 'b');
    file("l/big.bin", big, T);
    file("r/big.bin", big, T);
    ask("Yes", "Yes");
    int looks = 0;
    engine().pass([&] { return ++looks < 0; });
    const std::vector<std::string> whole = rowsOf(compared());
    // The pass's own look, one a folder walked (five), one after each side, and one a block read:
    // big.bin alone takes five.
    ASSERT_GE(looks, 18);

    for (int stopAt = 2; stopAt <= looks; ++stopAt) {
        SCOPED_TRACE(stopAt);
        write("mox/ret", "");
        ask("Yes", "Yes");
        int asked = 0;
        engine().pass([&] { return ++asked >= stopAt; });
        EXPECT_TRUE(requestWaits("1"));
        EXPECT_EQ(returnedValue("CompareNew"), "");
        pass();
        EXPECT_FALSE(requestWaits("1"));
        EXPECT_EQ(rowsOf(compared()), whole);
    }
}

// A second compare replaces the first whole and says so again.
TEST_F(FolderCompareTest, SecondCompareReplacesTheFirst)
{
    ask("", "");
    pass();
    write("mox/ret", "CompareNew=No\r\n");
    std::filesystem::remove_all(nodeA("l/sub"));
    ask("", "");
    pass();

    const std::vector<std::string> rows = rowsOf(compared());
    EXPECT_EQ(rows.back(), "sub\\deep.txt OnlyRight");
    EXPECT_EQ(rows.size(), 11u);
}

} // namespace
} // namespace enginetest

/*
 * Checks the folder compare from classification to storage. classifyPair turns a left side, a
 * right side and an optional byte comparison into a CompareKind. defaultCompareAction maps that
 * kind and a sync direction to a planned action, and the name functions turn kinds and actions
 * into the text the databank holds and back again. writeCompareResult lays a CompareResult down in
 * a fixed key order, and readCompareResult must give nothing for any file that is unfinished,
 * miscounted or holds a value it cannot parse.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/compare_rows.h"
#include "tests/engine_link/databank_fixture.h"

namespace {

using protocol::CompareAction;
using protocol::CompareKind;
using protocol::CompareSide;
using protocol::SyncDirection;

// A base time that every case offsets from, so that only the differences in seconds decide each
// kind.
constexpr std::int64_t T = 1'700'000'000;

// A present side that is no directory, in the field order present, directory, size, time that
// sideSame below also compares.
CompareSide file(std::uint64_t size, std::int64_t time)
{
    return {true, false, size, time};
}

CompareSide folder(std::int64_t time)
{
    return {true, true, 0, time};
}

// Each pair the compare meets, its kind, and what each direction plans for it by default.
TEST(CompareRowsTest, PairsClassifyIntoTheirKindAndDefaultAction)
{
    using enum CompareKind;
    using enum CompareAction;
    // An empty {} side is absent. Times 1 or 2 s apart count as Identical and 3 s as newer. 3598
    // to 3602 s apart counts as OneHour when sizes match, while 3603 s is newer again. A size
    // difference outranks OneHour and, at close times, gives SizeDiffers. Two folders are
    // Identical whatever their times.
    const struct
    {
        const char* what;
        CompareSide left;
        CompareSide right;
        // Empty means the bytes were not compared; true makes equal sides Identical, and false
        // with times 1 s apart still gives ContentDiffers, so a byte comparison outranks the
        // two-second tolerance.
        std::optional<bool> sameBytes;
        CompareKind kind;
        // BothWays plans Nothing for SizeDiffers and ContentDiffers, where neither side is newer,
        // while each one-way direction still copies onto its target; OneHour and Clash plan
        // Nothing in every direction.
        CompareAction leftToRight, rightToLeft, bothWays;
    } cases[] = {
        {"only left", file(5, T), {}, {}, OnlyLeft, CopyRight, Nothing, CopyRight},
        {"only right", {}, file(5, T), {}, OnlyRight, Nothing, CopyLeft, CopyLeft},
        {"a folder on the left only", folder(T), {}, {}, OnlyLeft, CopyRight, Nothing, CopyRight},
        {"identical", file(5, T), file(5, T), {}, Identical, Nothing, Nothing, Nothing},
        {"two folders of other times", folder(T), folder(T + 500), {}, Identical, Nothing, Nothing, Nothing},
        {"newer left", file(5, T + 100), file(5, T), {}, NewerLeft, CopyRight, Nothing, CopyRight},
        {"newer right", file(5, T), file(9, T + 100), {}, NewerRight, Nothing, CopyLeft, CopyLeft},
        {"1 s apart", file(5, T + 1), file(5, T), {}, Identical, Nothing, Nothing, Nothing},
        {"2 s apart", file(5, T), file(5, T + 2), {}, Identical, Nothing, Nothing, Nothing},
        {"3 s apart", file(5, T + 3), file(5, T), {}, NewerLeft, CopyRight, Nothing, CopyRight},
        {"one hour apart", file(5, T + 3600), file(5, T), {}, OneHour, Nothing, Nothing, Nothing},
        {"one hour less 2 s, the other way",
         file(5, T),
         file(5, T + 3598),
         {},
         OneHour,
         Nothing,
         Nothing,
         Nothing},
        {"one hour and 2 s", file(5, T + 3602), file(5, T), {}, OneHour, Nothing, Nothing, Nothing},
        {"one hour and 3 s", file(5, T + 3603), file(5, T), {}, NewerLeft, CopyRight, Nothing, CopyRight},
        {"one hour apart, sizes differ",
         file(5, T),
         file(6, T + 3600),
         {},
         NewerRight,
         Nothing,
         CopyLeft,
         CopyLeft},
        {"size differs at the same time",
         file(5, T),
         file(6, T),
         {},
         SizeDiffers,
         CopyRight,
         CopyLeft,
         Nothing},
        {"size differs 2 s apart", file(5, T + 2), file(6, T), {}, SizeDiffers, CopyRight, CopyLeft, Nothing},
        {"same bytes", file(5, T), file(5, T), true, Identical, Nothing, Nothing, Nothing},
        {"other bytes", file(5, T), file(5, T + 1), false, ContentDiffers, CopyRight, CopyLeft, Nothing},
        {"a file and a folder", file(5, T), folder(T), {}, Clash, Nothing, Nothing, Nothing},
        {"a folder and a file", folder(T), file(5, T), {}, Clash, Nothing, Nothing, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CompareKind kind = protocol::classifyPair(c.left, c.right, c.sameBytes);
        // Comparing names makes a mismatch print readable kinds, and the std::string on one side
        // makes EXPECT_EQ compare text rather than pointers.
        EXPECT_EQ(protocol::compareKindName(kind), std::string(protocol::compareKindName(c.kind)));
        EXPECT_EQ(protocol::defaultCompareAction(kind, SyncDirection::LeftToRight), c.leftToRight);
        EXPECT_EQ(protocol::defaultCompareAction(kind, SyncDirection::RightToLeft), c.rightToLeft);
        EXPECT_EQ(protocol::defaultCompareAction(kind, SyncDirection::BothWays), c.bothWays);
    }
}

// Names, not numbers, stand in the databank: every kind and action reads back as itself.
TEST(CompareRowsTest, NamesReadBackRegardlessOfCaseAndOthersAreNone)
{
    // The loop walks every value from 0 up to Clash, so it holds only while the enum runs without
    // gaps and Clash stays last; the same goes for DeleteLeft among the actions.
    for (int k = 0; k <= static_cast<int>(CompareKind::Clash); ++k) {
        const auto kind = static_cast<CompareKind>(k);
        EXPECT_EQ(protocol::compareKindNamed(protocol::compareKindName(kind)), kind);
    }
    for (int a = 0; a <= static_cast<int>(CompareAction::DeleteLeft); ++a) {
        const auto action = static_cast<CompareAction>(a);
        EXPECT_EQ(protocol::compareActionNamed(protocol::compareActionName(action)), action);
    }
    // Reading trims blanks and ignores case but needs the whole name: Newer and Copy match no kind
    // or action.
    EXPECT_EQ(protocol::compareKindNamed(" onehour "), CompareKind::OneHour);
    EXPECT_EQ(protocol::compareKindNamed("Newer"), std::nullopt);
    EXPECT_EQ(protocol::compareActionNamed("Copy"), std::nullopt);
}

class CompareDatabankTest : public DatabankFixture
{
  protected:
    static protocol::CompareResult sample()
    {
        // Left node, left path, right node, right path, then recursive No, contents Yes and
        // leftOut 3, as the expected text confirms; the rows start empty.
        protocol::CompareResult result{"Desk One", "C:\\l", "node-a", "C:\\r", false, true, 3, {}};
        // Row 2 has a right file of size 0, which is still written. Row 3 has a size of 2 to the
        // 40th, 1099511627776, and a negative time, both of which must pass through whole. Row 4
        // is a Clash with only a left side.
        result.rows = {
            {"a", CompareKind::Identical, folder(T), folder(T + 9)},
            {"a\\b.txt", CompareKind::NewerLeft, file(12, T + 60), file(0, T)},
            {"c.txt", CompareKind::OnlyRight, {}, file(1ULL << 40, -5)},
            {"D", CompareKind::Clash, folder(T), {}},
        };
        return result;
    }

    // CompareSide is compared through sideSame rather than an equality operator, and the request
    // id is left out of the comparison.
    static void expectSame(const protocol::CompareResult& read, const protocol::CompareResult& written)
    {
        EXPECT_EQ(read.leftNode, written.leftNode);
        EXPECT_EQ(read.leftPath, written.leftPath);
        EXPECT_EQ(read.rightNode, written.rightNode);
        EXPECT_EQ(read.rightPath, written.rightPath);
        EXPECT_EQ(read.recursive, written.recursive);
        EXPECT_EQ(read.contents, written.contents);
        EXPECT_EQ(read.leftOut, written.leftOut);
        ASSERT_EQ(read.rows.size(), written.rows.size());
        for (std::size_t i = 0; i < read.rows.size(); ++i) {
            SCOPED_TRACE(written.rows[i].path);
            const auto sideSame = [](const CompareSide& a, const CompareSide& b) {
                return a.present == b.present && a.directory == b.directory && a.size == b.size &&
                       a.time == b.time;
            };
            EXPECT_EQ(read.rows[i].path, written.rows[i].path);
            EXPECT_EQ(read.rows[i].kind, written.rows[i].kind);
            EXPECT_TRUE(sideSame(read.rows[i].left, written.rows[i].left));
            EXPECT_TRUE(sideSame(read.rows[i].right, written.rows[i].right));
        }
    }
};

TEST_F(CompareDatabankTest, WrittenResultHasItsKeysInOrderAndReadsBackWhole)
{
    // The last argument, 17, is written as RequestId between Contents and LeftOut.
    protocol::writeCompareResult(data, "C:\\mox-compare.dat", sample(), "17");

    // Each row writes Path and Kind, then only the keys its sides need: an absent side writes
    // none, a directory writes Time and Dir but no Size, and a file writes Size and Time but no
    // Dir. Done=Yes ends the file.
    EXPECT_EQ(
        read("mox-compare.dat"),
        "LeftNode=Desk One\r\nLeftPath=C:\\l\r\nRightNode=node-a\r\nRightPath=C:\\r\r\nRecursive=No\r\n"
        "Contents=Yes\r\nRequestId=17\r\nLeftOut=3\r\nRows=4\r\n"
        "Path1=a\r\nKind1=Identical\r\nLeftTime1=1700000000\r\nLeftDir1=Yes\r\nRightTime1=1700000009\r\n"
        "RightDir1=Yes\r\n"
        "Path2=a\\b.txt\r\nKind2=NewerLeft\r\nLeftSize2=12\r\nLeftTime2=1700000060\r\nRightSize2=0\r\n"
        "RightTime2=1700000000\r\n"
        "Path3=c.txt\r\nKind3=OnlyRight\r\nRightSize3=1099511627776\r\nRightTime3=-5\r\n"
        "Path4=D\r\nKind4=Clash\r\nLeftTime4=1700000000\r\nLeftDir4=Yes\r\n"
        "Done=Yes\r\n");
    const std::optional<protocol::CompareResult> back =
        protocol::readCompareResult(data, "C:\\mox-compare.dat");
    ASSERT_TRUE(back);
    expectSame(*back, sample());
}

// A new compare replaces the old one whole; nothing of a longer one before it stays.
TEST_F(CompareDatabankTest, NewResultReplacesTheOldWhole)
{
    protocol::writeCompareResult(data, "C:\\mox-compare.dat", sample(), "1");
    protocol::CompareResult shorter = sample();
    // Cut to one row, so that Path2 to Path4 from the first write would remain if writing only
    // overwrote keys.
    shorter.rows.resize(1);

    protocol::writeCompareResult(data, "C:\\mox-compare.dat", shorter, "");

    const std::optional<protocol::CompareResult> back =
        protocol::readCompareResult(data, "C:\\mox-compare.dat");
    ASSERT_TRUE(back);
    expectSame(*back, shorter);
    // Searching the raw text checks that the second row's keys are gone from the file itself.
    EXPECT_EQ(read("mox-compare.dat").find("Path2"), std::string::npos);
}

// The window acts on a compare only when it stands whole and as written.
TEST_F(CompareDatabankTest, UnfinishedOrDamagedResultReadsAsNone)
{
    protocol::writeCompareResult(data, "C:\\whole.dat", sample(), "");
    const std::string whole = read("whole.dat");
    // Each from text must occur in the written file; if find gave npos, replace would throw
    // std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Rows=5 counts a row that is not there, and Rows=3 leaves row 4 beyond the count; each must
    // make the whole result read as none rather than be cut short or padded.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"no Done", replaced("Done=Yes\r\n", "")},
        {"Done is No", replaced("Done=Yes", "Done=No")},
        {"fewer rows than counted", replaced("Rows=4", "Rows=5")},
        {"a row beyond the count", replaced("Rows=4", "Rows=3")},
        {"an unknown kind", replaced("Kind3=OnlyRight", "Kind3=Missing")},
        {"a row without its kind", replaced("Kind2=NewerLeft\r\n", "")},
        {"a size that is no number", replaced("LeftSize2=12", "LeftSize2=12 bytes")},
        {"no row count", replaced("Rows=4\r\n", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("damaged.dat", c.text);
        EXPECT_FALSE(protocol::readCompareResult(data, "C:\\damaged.dat"));
    }
    // A file that does not exist also reads as none rather than throwing.
    EXPECT_FALSE(protocol::readCompareResult(data, "C:\\missing.dat"));
}

} // namespace

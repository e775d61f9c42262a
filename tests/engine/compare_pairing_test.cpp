#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/compare_pairing.h"

namespace {

using engine::TreeItem;
using protocol::CompareKind;

constexpr std::int64_t T = 1'700'000'000;

TreeItem file(const std::string& path, std::uint64_t size = 5, std::int64_t time = T)
{
    return {path, false, size, time, std::nullopt};
}

TreeItem folder(const std::string& path)
{
    return {path, true, 0, T, std::nullopt};
}

// A row as "path Kind" with the sides it has ("L", "R"), for whole-table comparisons.
std::vector<std::string> shown(const std::vector<protocol::CompareRow>& rows)
{
    std::vector<std::string> lines;
    for (const protocol::CompareRow& row : rows)
        lines.push_back(row.path + " " + protocol::compareKindName(row.kind) +
                        (row.left.present ? " L" : "") + (row.right.present ? " R" : ""));
    return lines;
}

// Rows pair names regardless of case, as the window's Windows paths do, and sort by components the
// same way, a folder before what it holds; several names of one key on a side are clashes.
TEST(ComparePairingTest, NamesPairAcrossCaseAndSortByComponents)
{
    const struct
    {
        const char* what;
        std::vector<TreeItem> left;
        std::vector<TreeItem> right;
        std::vector<std::string> rows;
    } cases[] = {
        {"names differing only in case are one row, named as the left names them",
         {file("Read.ME")},
         {file("read.me")},
         {"Read.ME Identical L R"}},
        {"a folder pairs across case and so does what it holds",
         {folder("Docs"), file("Docs/a.txt", 5, T + 10)},
         {folder("docs"), file("docs/A.TXT")},
         {"Docs Identical L R", "Docs\\a.txt NewerLeft L R"}},
        {"two names on the left that differ only in case, one of them on the right",
         {file("x.txt"), file("X.txt")},
         {file("x.txt")},
         {"X.txt Clash L", "x.txt Clash L R"}},
        {"two on the right, one on the left in a third spelling",
         {file("Y.txt")},
         {file("y.txt"), file("y.TXT")},
         {"Y.txt Clash L", "y.TXT Clash R", "y.txt Clash R"}},
        {"two names of one key on one side alone are no clash",
         {file("z"), file("Z")},
         {},
         {"Z OnlyLeft L", "z OnlyLeft L"}},
        {"a folder's row before what it holds, and before a longer name that sorts after the separator",
         {folder("a"), file("a/z.txt"), file("a b"), file("a.txt")},
         {file("A/m.txt"), folder("A")},
         {"a Identical L R", "a\\m.txt OnlyRight R", "a\\z.txt OnlyLeft L", "a b OnlyLeft L",
          "a.txt OnlyLeft L"}},
        {"a file against a folder of one name; what the folder holds goes below the row's name",
         {file("k")},
         {folder("K"), file("K/in.txt")},
         {"k Clash L R", "k\\in.txt OnlyRight R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(engine::pairTrees(c.left, c.right)), c.rows);
    }
}

// Bytes are read only for pairs they could tell apart: two files of one size and time.
TEST(ComparePairingTest, BytesAreAskedOnlyOfFilesOfOneSizeAndTime)
{
    const std::vector<TreeItem> left{file("same"), file("other"), file("later", 5, T + 60), file("longer", 6),
                                     folder("dir")};
    const std::vector<TreeItem> right{file("same"), file("other", 5, T + 2), file("later"), file("longer"),
                                      folder("dir")};
    std::vector<std::string> asked;
    const auto rows = engine::pairTrees(left, right, [&](const TreeItem& a, const TreeItem& b) {
        EXPECT_EQ(a.path, b.path);
        asked.push_back(a.path);
        return std::optional<bool>(a.path == "same");
    });

    EXPECT_EQ(asked, (std::vector<std::string>{"other", "same"}));
    EXPECT_EQ(shown(rows),
              (std::vector<std::string>{"dir Identical L R", "later NewerLeft L R", "longer SizeDiffers L R",
                                        "other ContentDiffers L R", "same Identical L R"}));
}

// Large trees are paired by sorting, not by looking each path up on the other side.
TEST(ComparePairingTest, LargeTreesPairEveryPathOnce)
{
    std::vector<TreeItem> left;
    std::vector<TreeItem> right;
    for (int i = 0; i < 50'000; ++i) {
        left.push_back(file("f" + std::to_string(i)));
        right.push_back(file("F" + std::to_string(i + 25'000)));
    }
    const auto rows = engine::pairTrees(left, right);

    ASSERT_EQ(rows.size(), 75'000u);
    std::size_t identical = 0;
    for (const auto& row : rows)
        identical += row.kind == CompareKind::Identical ? 1 : 0;
    EXPECT_EQ(identical, 25'000u);
}

} // namespace

/*
 * Checks WindowsPath, which reads a path text into an optional drive letter, a root flag and a
 * list of components, and writes it back with backslashes and an upper-case drive. The tests cover
 * parsing, comparing, hashing and ordering without regard to letter case, parent and file name,
 * joining, resolving against a current directory, removing dots, and writing a drive root bare.
 * Three free functions that work on raw text are checked as well: joinText and nameText, which
 * keep the bytes as given, and resolveTypedName, which takes a typed name inside a folder.
 */
#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "basics/windows_path.h"

using basics::WindowsPath;
using Strings = std::vector<std::string>;

namespace {

TEST(WindowsPathTest, ReadsDriveRootAndComponents)
{
    // Each case gives the parsed parts and the written text. Slashes become backslashes, doubled
    // and trailing separators vanish, and dots stay as components. A leading double backslash
    // reads as one root, so \\server\share is written back as \server\share.
    const struct
    {
        std::string text;
        // The upper-cased drive letter, or 0 when the text has none.
        char drive;
        bool rooted;
        Strings components;
        std::string written;
    } cases[] = {
        {"C:\\a\\b", 'C', true, {"a", "b"}, "C:\\a\\b"},
        {"c:/a/b", 'C', true, {"a", "b"}, "C:\\a\\b"},
        {"C:\\", 'C', true, {}, "C:\\"},
        {"c:/", 'C', true, {}, "C:\\"},
        {"C:", 'C', false, {}, "C:"},
        {"z:a\\b", 'Z', false, {"a", "b"}, "Z:a\\b"},
        {"\\a", 0, true, {"a"}, "\\a"},
        {"/", 0, true, {}, "\\"},
        {"a\\b", 0, false, {"a", "b"}, "a\\b"},
        {"", 0, false, {}, ""},
        {"C:\\x\\\\y\\", 'C', true, {"x", "y"}, "C:\\x\\y"},
        {"C:\\Data\\.\\a\\..", 'C', true, {"Data", ".", "a", ".."}, "C:\\Data\\.\\a\\.."},
        {"\\\\server\\share", 0, true, {"server", "share"}, "\\server\\share"},
        // Only a letter and a colon at the start make a drive; other colons stay in the names.
        {"1:\\x", 0, false, {"1:", "x"}, "1:\\x"},
        {"C:\\a:b", 'C', true, {"a:b"}, "C:\\a:b"},
        {"\xE4:\\x", 0, false, {"\xE4:", "x"}, "\xE4:\\x"},
        {":", 0, false, {":"}, ":"},
    };
    for (const auto& c : cases) {
        const WindowsPath path(c.text);
        EXPECT_EQ(path.drive(), c.drive) << c.text;
        EXPECT_EQ(path.hasDrive(), c.drive != 0) << c.text;
        EXPECT_EQ(path.isRooted(), c.rooted) << c.text;
        EXPECT_EQ(path.components(), c.components) << c.text;
        EXPECT_EQ(path.text(), c.written) << c.text;
        // A path is absolute only with both a drive and a root, and it is a root when it is rooted
        // with no components. Reading the written text again must give the same text, so writing
        // is stable.
        EXPECT_EQ(path.isAbsolute(), c.drive != 0 && c.rooted) << c.text;
        EXPECT_EQ(path.isRoot(), c.rooted && c.components.empty()) << c.text;
        EXPECT_EQ(path.isEmpty(), c.written.empty()) << c.text;
        EXPECT_EQ(WindowsPath(path.text()).text(), path.text()) << c.text;
    }
    EXPECT_TRUE(WindowsPath().isEmpty());
    // driveRoot upper-cases the letter and adds the root.
    EXPECT_EQ(WindowsPath::driveRoot('d').text(), "D:\\");
}

TEST(WindowsPathTest, ComparesAndHashesRegardlessOfLetterCase)
{
    // Equality folds only ASCII letters. Slash and backslash, and doubled and trailing separators,
    // are taken as one. A bare drive against its root, a drive-relative path against a rooted one,
    // a kept dot and differing non-ASCII bytes all count as different.
    const struct
    {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"c:\\", "c:/", true},           {"C:\\Data", "c:\\DATA", true},
        {"C:\\a\\b\\", "c:/A//b", true}, {"a\\b", "A/B", true},
        {"C:", "C:\\", false},           {"\\", "C:\\", false},
        {"C:a", "C:\\a", false},         {"a", "\\a", false},
        {"C:\\a", "D:\\a", false},       {"C:\\a\\b", "C:\\ab", false},
        {"C:\\a\\.", "C:\\a", false},    {"C:\\\xC3\xA9", "C:\\\xC3\x89", false}, // only ASCII letters fold
        {"C:\\a[", "C:\\A{", false}, // "[" and "{" differ only in the bit that folds letters
    };
    const std::hash<WindowsPath> hash;
    for (const auto& c : cases) {
        const WindowsPath a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(a != b, !c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(std::is_eq(a <=> b), c.equal) << c.a << " / " << c.b;
        if (c.equal) {
            EXPECT_EQ(hash(a), hash(b)) << c.a << " / " << c.b;
        }
    }
    // Components are hashed apart: "a" and "b" do not hash like "ab".
    EXPECT_NE(hash(WindowsPath("C:\\a\\b")), hash(WindowsPath("C:\\ab")));

    // Two spellings of C:\Data collapse into one element in both sets, so operator< and std::hash
    // agree with ==.
    const std::set<WindowsPath> ordered{WindowsPath("C:\\Data"), WindowsPath("c:/DATA/"),
                                        WindowsPath("D:\\")};
    EXPECT_EQ(ordered.size(), 2u);
    const std::unordered_set<WindowsPath> hashed{WindowsPath("C:\\Data"), WindowsPath("c:/DATA/"),
                                                 WindowsPath("D:\\")};
    EXPECT_EQ(hashed.size(), 2u);
}

TEST(WindowsPathTest, OrdersByDriveThenRootThenComponents)
{
    // Each before the next: no drive first, relative before rooted, a directory right before what
    // lies below it, letters as Windows folds them (to upper case, so "Z" comes before "_").
    const Strings texts = {"",        "a",      "B",      "b\\c",      "\\",    "\\a",
                           "A:\\",    "C:",     "C:a",    "C:\\",      "C:\\a", "c:\\A\\b",
                           "C:\\a-b", "C:\\aZ", "C:\\a_", "C:\\a\x80", "D:"};
    // Each neighbouring pair is compared, so the list forms one ascending chain. A drive-relative
    // C: path comes before C:\, and "aZ" comes before "a_" because letters are compared
    // upper-cased. A byte above 0x7F sorts after all of them.
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_TRUE(WindowsPath(texts[i - 1]) < WindowsPath(texts[i])) << texts[i - 1] << " < " << texts[i];
}

TEST(WindowsPathTest, ParentAndFileName)
{
    // The parent of a root or a bare drive is the path itself. A trailing backslash is dropped
    // before the path is split, and ".." counts as a plain name.
    const struct
    {
        std::string text, parent, fileName;
    } cases[] = {
        {"C:\\a", "C:\\", "a"},
        {"C:\\a\\b.txt", "C:\\a", "b.txt"},
        {"C:\\a\\b\\", "C:\\a", "b"},
        {"C:\\", "C:\\", ""},
        {"C:a", "C:", "a"},
        {"C:", "C:", ""},
        {"\\a", "\\", "a"},
        {"\\", "\\", ""},
        {"a\\b", "a", "b"},
        {"a", "", "a"},
        {"", "", ""},
        {"a\\..", "a", ".."},
    };
    for (const auto& c : cases) {
        const WindowsPath path(c.text);
        EXPECT_EQ(path.parent().text(), c.parent) << c.text;
        EXPECT_EQ(path.fileName(), c.fileName) << c.text;
    }
}

TEST(WindowsPathTest, JoinsChildNamesAndRelativePaths)
{
    // Joining adds the components of the relative text with no drive or root handling, so a
    // leading backslash, "c:" and "d:x" become plain components. Both ".." and "*" are kept as
    // they are. An empty relative text leaves the base unchanged, and a bare drive joins without a
    // backslash, giving "C:a".
    const struct
    {
        std::string base, relative, joined;
    } cases[] = {
        {"C:\\", "a", "C:\\a"},
        {"C:\\a", "b.txt", "C:\\a\\b.txt"},
        {"C:\\a", "b\\c", "C:\\a\\b\\c"},
        {"C:\\a", "b/c/", "C:\\a\\b\\c"},
        {"C:\\a", "", "C:\\a"},
        {"C:\\a", "*", "C:\\a\\*"},
        {"C:\\a", "..\\b", "C:\\a\\..\\b"},
        {"C:", "a", "C:a"},
        {"\\", "a", "\\a"},
        {"", "a", "a"},
        // A listed name that looks like a drive, and a leading separator, add plain components.
        {"Z:\\prefix\\dosdevices", "c:", "Z:\\prefix\\dosdevices\\c:"},
        {"C:\\a", "d:x", "C:\\a\\d:x"},
        {"C:\\a", "\\b", "C:\\a\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((WindowsPath(c.base) / c.relative).text(), c.joined) << c.base << " / " << c.relative;
}

TEST(WindowsPathTest, ResolvesAPathAsWindowsDoesFromACurrentDirectory)
{
    // A rooted path takes the directory's drive. A path with its own drive and root replaces the
    // directory. A path on the same drive without a root is taken inside the directory. Another
    // drive without a root stays as it is. ".." is not folded away here.
    const struct
    {
        std::string directory, other, resolved;
    } cases[] = {
        {"C:\\a\\b", "x\\y", "C:\\a\\b\\x\\y"},
        {"C:\\a\\b", "\\x", "C:\\x"},
        {"C:\\a\\b", "/", "C:\\"},
        {"C:\\a\\b", "c:x", "C:\\a\\b\\x"},
        {"C:\\a\\b", "C:", "C:\\a\\b"},
        {"C:\\a\\b", "d:\\x", "D:\\x"},
        {"C:\\a\\b", "D:x", "D:x"},
        {"C:\\a\\b", "c:\\x", "C:\\x"},
        {"C:\\a\\b", "..\\x", "C:\\a\\b\\..\\x"},
        {"C:\\a\\b", "", "C:\\a\\b"},
        {"\\a", "C:x", "C:x"},
        {"a", "b", "a\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsPath(c.directory).resolved(WindowsPath(c.other)).text(), c.resolved)
            << c.directory << " resolving " << c.other;
}

TEST(WindowsPathTest, NormalizesDotsWithoutClimbingAboveARoot)
{
    // Dots are dropped, and ".." removes the name before it. At a root, surplus ".." are
    // discarded, while a relative or drive-relative path keeps any leading ".." that has nothing
    // to remove. Names that only contain dots are kept, and a path that cancels out entirely
    // becomes empty.
    const struct
    {
        std::string text, normalized;
    } cases[] = {
        {"C:\\x\\.\\y\\", "C:\\x\\y"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:\\a\\b\\..\\..\\..", "C:\\"},
        {"\\..\\x", "\\x"},
        {"C:\\a..b\\...", "C:\\a..b\\..."},
        {"..\\x", "..\\x"},
        {"a\\..\\..\\x", "..\\x"},
        {"..\\..\\a\\.", "..\\..\\a"},
        {"C:..\\x", "C:..\\x"},
        {"C:a\\..", "C:"},
        {"a\\..", ""},
        {".", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsPath(c.text).normalized().text(), c.normalized) << c.text;
}

TEST(WindowsPathTest, WritesADriveRootBareWhenAsked)
{
    using DriveRoot = WindowsPath::DriveRoot;
    // rooted() adds a root to any path, with or without a drive. text(BareDrive) then writes a
    // drive root as "C:" but leaves longer paths and a driveless root as they are.
    const struct
    {
        std::string text, rooted, bare;
    } cases[] = {
        {"C:", "C:\\", "C:"},
        {"C:\\", "C:\\", "C:"},
        {"c:data", "C:\\data", "C:\\data"},
        {"C:\\a\\b", "C:\\a\\b", "C:\\a\\b"},
        {"a", "\\a", "\\a"},
        {"", "\\", "\\"},
    };
    for (const auto& c : cases) {
        const WindowsPath rooted = WindowsPath(c.text).rooted();
        EXPECT_EQ(rooted.text(), c.rooted) << c.text;
        EXPECT_EQ(rooted.text(DriveRoot::BareDrive), c.bare) << c.text;
    }
    // A node path's way up from a drive's top stays there, written as the requests write it.
    EXPECT_EQ(WindowsPath("C:\\a").parent().text(DriveRoot::BareDrive), "C:");
}

TEST(WindowsPathTest, JoinTextKeepsEveryByteGiven)
{
    // joinText adds one backslash unless the directory already ends in one. It keeps forward
    // slashes and doubled separators, roots an empty directory, and puts a backslash after a bare
    // drive and before an empty name.
    const struct
    {
        std::string directory, name, joined;
    } cases[] = {
        {"C:\\a", "x", "C:\\a\\x"}, {"C:\\", "x", "C:\\x"},           {"C:", "x", "C:\\x"},
        {"", "1", "\\1"},           {"c:/a/", "x", "c:/a/\\x"},       {"C:\\a\\\\", "x", "C:\\a\\\\x"},
        {"C:\\a", "", "C:\\a\\"},   {"C:\\a", "b\\c", "C:\\a\\b\\c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::joinText(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
}

TEST(WindowsPathTest, NameTextIsWhatFollowsTheLastBackslash)
{
    // Only backslashes separate here. Forward slashes and a drive colon stay part of the name, and
    // a trailing backslash gives an empty name.
    const struct
    {
        std::string text, name;
    } cases[] = {
        {"C:\\a\\b.txt", "b.txt"}, {"C:\\a\\", ""}, {"b.txt", "b.txt"},  {"\\b", "b"},
        {"C:/a/b", "C:/a/b"},      {"", ""},        {"C:\\a\\\\b", "b"}, {"C:b", "C:b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::nameText(c.text), c.name) << c.text;
}

// The rule both panes' name boxes follow: what is typed without a drive and a root is taken in the
// directory on show, not in the process's current directory.
TEST(WindowsPathTest, ResolvesATypedNameAgainstTheFolderOnShow)
{
    // A name with its own drive and root comes back exactly as typed, slashes and case included. A
    // rooted name takes the folder's drive and keeps the slash typed. A drive-relative name on the
    // folder's drive, whatever the letter case, is joined to the folder, while one on another
    // drive is left alone. Blanks, wildcards, ".." and other bytes are kept. An empty name stays
    // empty, and with no folder the typed text is returned unchanged.
    const struct
    {
        std::string folder, typed, resolved;
    } cases[] = {
        {"C:\\work", "renamed.txt", "C:\\work\\renamed.txt"},
        {"C:\\", "renamed.txt", "C:\\renamed.txt"},
        {"C:", "renamed.txt", "C:\\renamed.txt"},
        {"C:\\work", "with blanks .txt", "C:\\work\\with blanks .txt"},
        {"C:\\work", " lead.txt", "C:\\work\\ lead.txt"},
        {"C:\\work", "*.log", "C:\\work\\*.log"},
        {"C:\\work", "caf\xe9.txt", "C:\\work\\caf\xe9.txt"},
        {"C:\\work", "sub\\a.txt", "C:\\work\\sub\\a.txt"},
        {"C:\\work", "sub/a.txt", "C:\\work\\sub/a.txt"},
        {"C:\\work", "..\\a.txt", "C:\\work\\..\\a.txt"},
        {"C:\\work", "1:a.txt", "C:\\work\\1:a.txt"},
        {"C:\\work", "D:\\x\\a.txt", "D:\\x\\a.txt"},
        {"C:\\work", "c:/x/a.txt", "c:/x/a.txt"},
        {"C:\\work", "C:\\", "C:\\"},
        {"C:\\work", "\\x\\a.txt", "C:\\x\\a.txt"},
        {"d:\\work", "/x", "d:/x"},
        {"C:", "\\x", "C:\\x"},
        {"C:\\work", "C:a.txt", "C:\\work\\a.txt"},
        {"C:\\work", "c:sub\\a.txt", "C:\\work\\sub\\a.txt"},
        {"C:", "C:a.txt", "C:\\a.txt"},
        {"C:\\work", "C:", "C:\\work\\"},
        {"C:\\work", "D:a.txt", "D:a.txt"},
        {"C:\\work", "", ""},
        {"", "a.txt", "a.txt"},
        {"", "\\a.txt", "\\a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::resolveTypedName(c.folder, c.typed), c.resolved) << c.folder << " : " << c.typed;
}

} // namespace

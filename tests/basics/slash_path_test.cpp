/*
 * Checks SlashPath for remote paths, host paths and a drive-letter kind defined here. It covers
 * parent and name, roots, trimming of trailing slashes, absoluteness, joining, containment and
 * exact comparison. Each test runs a table of texts and puts the text in every failure message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basics/slash_path.h"

using basics::HostPath;
using basics::RemotePath;
using basics::SlashPath;

namespace {

// A host whose paths have drives, as Windows hosts have, whatever host the tests run on.
struct DrivePathKind
{
    // With drives set, "C:/" counts as a root and as the parent of "C:/data", as the second table
    // shows.
    static constexpr bool drives = true;
};
using DrivePath = SlashPath<DrivePathKind>;

// The expected answers for one text: its parent text, its last name, whether it is exactly a root,
// and the text with trailing slashes cut.
struct PathCase
{
    std::string text;
    std::string parent;
    std::string name;
    bool root;
    std::string trimmed;
};

// Runs every case through the same four queries for the path kind given, so both tables share one
// set of checks.
template <typename Path> void expectCases(const std::vector<PathCase>& cases)
{
    for (const PathCase& c : cases) {
        const Path path(c.text);
        EXPECT_EQ(path.parent().text(), c.parent) << c.text;
        EXPECT_EQ(path.name(), c.name) << c.text;
        EXPECT_EQ(path.isRoot(), c.root) << c.text;
        EXPECT_EQ(path.withoutTrailingSeparators().text(), c.trimmed) << c.text;
    }
}

TEST(SlashPath, ParentNameRootAndTrailingSeparators)
{
    // "///" is not a root, though trimming reduces it to "/". The parent of a single relative name
    // is empty, and the empty path stays empty under every query.
    expectCases<RemotePath>({
        // text           parent    name      root   without trailing separators
        {"/srv/data/a.txt", "/srv/data", "a.txt", false, "/srv/data/a.txt"},
        {"/srv", "/", "srv", false, "/srv"},
        {"/", "/", "", true, "/"},
        {"///", "/", "", false, "/"},
        {"/srv/data/", "/srv", "data", false, "/srv/data"},
        {"/srv//", "/", "srv", false, "/srv"},
        {"a/b", "a", "b", false, "a/b"},
        {"a", "", "a", false, "a"},
        {"", "", "", false, ""},
        // A remote machine has no drives: "C:" is a name like any other.
        {"C:/data", "C:", "data", false, "C:/data"},
    });
    // A lower-case drive letter is kept as written, and a path without a drive still has "/" as
    // its root.
    expectCases<DrivePath>({
        {"C:/data/a.txt", "C:/data", "a.txt", false, "C:/data/a.txt"},
        {"C:/data", "C:/", "data", false, "C:/data"},
        {"C:/", "C:/", "", true, "C:/"},
        {"c:/data/", "c:/", "data", false, "c:/data"},
        {"/data", "/", "data", false, "/data"},
    });
}

TEST(SlashPath, AbsoluteStartsAtARoot)
{
    struct AbsoluteCase
    {
        const char* text;
        bool remote;     // as a RemotePath: no drives
        bool withDrives; // where paths have drives
    };
    // With drives, only a letter, a colon and a forward slash count: "C:data", a backslash and a
    // digit before the colon all fail.
    const std::vector<AbsoluteCase> cases = {
        {"/srv/a", true, true},     {"/", true, true},         {"//srv", true, true},
        {"srv/a", false, false},    {"./a", false, false},     {"", false, false},
        {"C:/data", false, true},   {"c:/", false, true},      {"C:data", false, false},
        {"C:\\data", false, false}, {"1:/data", false, false},
    };
    for (const AbsoluteCase& c : cases) {
        EXPECT_EQ(RemotePath(c.text).isAbsolute(), c.remote) << c.text;
        EXPECT_EQ(DrivePath(c.text).isAbsolute(), c.withDrives) << c.text;
    }
}

TEST(SlashPath, JoiningPutsOneSeparatorBetween)
{
    // A trailing slash on the directory is not doubled, and an empty directory gives the rooted
    // "/a.txt".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/data", "/srv/data/a.txt"},
        {"/srv/data/", "/srv/data/a.txt"},
        {"/", "/a.txt"},
        {"", "/a.txt"},
    };
    for (const auto& [directory, joined] : cases)
        EXPECT_EQ((RemotePath(directory) / "a.txt").text(), joined) << directory;
    EXPECT_EQ((DrivePath("C:/") / "a.txt").text(), "C:/a.txt");
    // Joins chain, and on a host path "c:" is just a last name.
    EXPECT_EQ((HostPath("/home/u/.moxdesk") / "dosdevices" / "c:").text(), "/home/u/.moxdesk/dosdevices/c:");
}

TEST(SlashPath, HoldsItselfAndWhatLiesBeneath)
{
    struct HoldCase
    {
        const char* root;
        const char* path;
        bool holds;
    };
    // Containment goes by whole names, so "/srv/database" is not under "/srv/data", and a trailing
    // slash on the root changes nothing.
    const std::vector<HoldCase> cases = {
        {"/srv/data", "/srv/data", true},      {"/srv/data", "/srv/data/a", true},
        {"/srv/data", "/srv/database", false}, {"/srv/data", "/srv", false},
        {"/srv/data/", "/srv/data", true},     {"/srv/data/", "/srv/data/a", true},
        {"/", "/anything/at/all", true},
    };
    for (const HoldCase& c : cases)
        EXPECT_EQ(HostPath(c.root).contains(HostPath(c.path)), c.holds) << c.root << " " << c.path;
}

TEST(SlashPath, ComparesExactly)
{
    EXPECT_EQ(RemotePath("/srv/a"), RemotePath("/srv/a"));
    // Both file systems tell case apart, and a trailing separator is part of the text as written.
    EXPECT_NE(RemotePath("/srv/a"), RemotePath("/srv/A"));
    EXPECT_NE(RemotePath("/srv/a/"), RemotePath("/srv/a"));
    EXPECT_EQ(RemotePath("/srv/a/").withoutTrailingSeparators(), RemotePath("/srv/a"));
    EXPECT_LT(RemotePath("/srv/a"), RemotePath("/srv/b"));
    EXPECT_TRUE(RemotePath().empty());
}

} // namespace

/*
 * Tests rename, replace, copy, remove and removeMatching on drive C:, then checks the host files
 * with read() and TempPrefix::fileExists. Paths are given in a different case from the host names,
 * so each operation finds its source and target by a case-blind lookup. Each failing call is
 * checked for its FailureKind and for the files it must leave as they were.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "file_system_fixture.h"

namespace fs = std::filesystem;
using platform::FailureKind;
using testsupport::TempPrefix;

namespace {

using FileMovesTest = FileSystemTest;

TEST_F(FileMovesTest, RenameMovesAFileIntoAnotherDirectory)
{
    write("a.txt", "a");
    fs::create_directories(hostC("Other"));
    m_files.rename("C:\\A.TXT", "C:\\other\\b.txt");
    EXPECT_FALSE(TempPrefix::fileExists(hostC("a.txt")));
    EXPECT_EQ(read("Other/b.txt"), "a");
}

TEST_F(FileMovesTest, RenameNeverReplacesAnExistingFile)
{
    // rename refuses a target that exists only in another case. Renaming a file onto its own exact
    // name also counts as an existing target. Both fail with AlreadyExists and leave both files as
    // they were.
    write("a.txt", "a");
    write("B.txt", "b");
    EXPECT_EQ(failureKindOf([&] { m_files.rename("C:\\a.txt", "C:\\b.TXT"); }), FailureKind::AlreadyExists);
    EXPECT_EQ(read("a.txt"), "a");
    EXPECT_EQ(read("B.txt"), "b");
    EXPECT_EQ(failureKindOf([&] { m_files.rename("C:\\a.txt", "C:\\a.txt"); }), FailureKind::AlreadyExists);
    EXPECT_EQ(failureKindOf([&] { m_files.rename("C:\\none", "C:\\c.txt"); }), FailureKind::NotFound);
}

TEST_F(FileMovesTest, RenameToTheSameNameInOtherCaseChangesTheCase)
{
    // Unlike renaming onto the same spelling, a target that names the source itself in another
    // case is taken as a case change. Afterwards listing shows only the new spelling.
    write("name.txt", "n");
    m_files.rename("C:\\name.txt", "C:\\NAME.Txt");
    EXPECT_EQ(m_files.listFiles("C:\\*"), std::vector<std::string>{"NAME.Txt"});
    EXPECT_EQ(read("NAME.Txt"), "n");
}

TEST_F(FileMovesTest, ReplacePutsTheFileInPlaceOfTheTarget)
{
    write("new.tmp", "new");
    write("Data", "old");
    // The target is found case-blind, so the host file keeps the name Data but takes the new
    // content.
    m_files.replace("C:\\new.tmp", "C:\\data");
    EXPECT_FALSE(TempPrefix::fileExists(hostC("new.tmp")));
    EXPECT_EQ(read("Data"), "new");
}

TEST_F(FileMovesTest, CopyReplacesTheTarget)
{
    // The length is 3 MiB plus 17 bytes, so it is not a whole number of any power-of-two chunk.
    // The bytes follow i * 7 mod 251, which repeats every 251 bytes, so a dropped, repeated or
    // misplaced chunk changes the result.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 % 251);
    write("src", large);
    write("Dst", "something longer than nothing");
    m_files.copy("C:\\SRC", "C:\\dst");
    EXPECT_EQ(read("Dst"), large);
    m_files.copy("C:\\src", "C:\\fresh");
    EXPECT_EQ(read("fresh"), large);
    EXPECT_EQ(read("src"), large);
}

TEST_F(FileMovesTest, CopyRefusesDirectoriesAndTheFileItself)
{
    write("f", "keep");
    fs::create_directories(hostC("dir"));
    // Copying a file onto itself, named in another case, fails AccessDenied and keeps its content.
    // A directory source also fails AccessDenied and creates no target.
    EXPECT_EQ(failureKindOf([&] { m_files.copy("C:\\f", "C:\\F"); }), FailureKind::AccessDenied);
    EXPECT_EQ(read("f"), "keep");
    EXPECT_EQ(failureKindOf([&] { m_files.copy("C:\\dir", "C:\\copy"); }), FailureKind::AccessDenied);
    EXPECT_FALSE(TempPrefix::fileExists(hostC("copy")));
    EXPECT_EQ(failureKindOf([&] { m_files.copy("C:\\none", "C:\\copy"); }), FailureKind::NotFound);
}

TEST_F(FileMovesTest, RemoveDeletesOneFileButNoDirectory)
{
    write("f", "");
    fs::create_directories(hostC("dir"));
    m_files.remove("C:\\F");
    EXPECT_FALSE(TempPrefix::fileExists(hostC("f")));
    // remove refuses a directory with AccessDenied and leaves it in place. A second remove of the
    // already deleted file fails NotFound.
    EXPECT_EQ(failureKindOf([&] { m_files.remove("C:\\dir"); }), FailureKind::AccessDenied);
    EXPECT_TRUE(fs::is_directory(hostC("dir")));
    EXPECT_EQ(failureKindOf([&] { m_files.remove("C:\\f"); }), FailureKind::NotFound);
}

TEST_F(FileMovesTest, RemoveMatchingDeletesOrdinaryFilesOnly)
{
    for (const char* name : {"a.tmp", "B.TMP", ".c.tmp", "keep.txt"})
        write(std::string("dir/") + name, "");
    fs::create_directories(hostC("dir/d.tmp"));
    // The count is 2: .c.tmp is hidden and d.tmp is a directory, so only a.tmp and B.TMP go. A
    // pattern that then matches nothing fails NotFound, as does naming only a directory. An exact
    // name in another case removes its one file.
    EXPECT_EQ(m_files.removeMatching("C:\\DIR\\*.tmp"), 2);
    EXPECT_FALSE(TempPrefix::fileExists(hostC("dir/a.tmp")));
    EXPECT_FALSE(TempPrefix::fileExists(hostC("dir/B.TMP")));
    EXPECT_TRUE(TempPrefix::fileExists(hostC("dir/.c.tmp")));
    EXPECT_TRUE(TempPrefix::fileExists(hostC("dir/keep.txt")));
    EXPECT_TRUE(fs::is_directory(hostC("dir/d.tmp")));

    EXPECT_EQ(failureKindOf([&] { m_files.removeMatching("C:\\dir\\*.tmp"); }), FailureKind::NotFound);
    EXPECT_EQ(failureKindOf([&] { m_files.removeMatching("C:\\dir\\d.tmp"); }), FailureKind::NotFound);
    EXPECT_EQ(m_files.removeMatching("C:\\dir\\KEEP.TXT"), 1);
}

} // namespace

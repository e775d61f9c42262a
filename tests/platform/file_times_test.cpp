/*
 * Checks through the FileSystemTest fixture that setModifiedTime stores seconds and nanoseconds
 * exactly and fails with NotFound on a missing file. It also checks that sameContents compares
 * files byte by byte: large files, a difference in length in either order, two empty files, and a
 * missing second file that fails with NotFound.
 */
#include <string>

#include <gtest/gtest.h>

#include "file_system_fixture.h"

namespace {

using FileTimesTest = FileSystemTest;

TEST_F(FileTimesTest, SetsTheModificationTimeToTheNanosecond)
{
    write("a.txt", "a");
    // The name is given in upper case and read back in lower case, so both calls are expected to
    // find the file regardless of case.
    m_files.setModifiedTime("C:\\A.TXT", 1700000000, 123456789);
    const platform::FileStat stat = m_files.stat("C:\\a.txt");
    EXPECT_EQ(stat.modifiedSeconds, 1700000000);
    EXPECT_EQ(stat.modifiedNanoseconds, 123456789);
}

TEST_F(FileTimesTest, MissingFileFails)
{
    EXPECT_EQ(failureKindOf([&] { m_files.setModifiedTime("C:\\none", 0, 0); }),
              platform::FailureKind::NotFound);
}

TEST_F(FileTimesTest, SameContentsComparesEveryByte)
{
    // 3 << 20 is 3,145,728 bytes. big-last differs from big only in its final byte, so a
    // comparison that stopped early would wrongly call them equal.
    const std::string big(3 << 20, 'x');
    std::string lastDiffers = big;
    lastDiffers.back() = 'y';
    write("big", big);
    write("big-copy", big);
    write("big-last", lastDiffers);
    write("big-longer", big + "x");
    write("empty1", "");
    write("empty2", "");
    EXPECT_TRUE(m_files.sameContents("C:\\big", "C:\\big-copy"));
    EXPECT_FALSE(m_files.sameContents("C:\\big", "C:\\big-last"));
    EXPECT_FALSE(m_files.sameContents("C:\\big", "C:\\big-longer"));
    // Both argument orders are checked, so a match of the shorter file as a prefix of the longer
    // one must not count as equal either way.
    EXPECT_FALSE(m_files.sameContents("C:\\big-longer", "C:\\big"));
    EXPECT_TRUE(m_files.sameContents("C:\\empty1", "C:\\empty2"));
    EXPECT_EQ(failureKindOf([&] { m_files.sameContents("C:\\big", "C:\\none"); }),
              platform::FailureKind::NotFound);
}

} // namespace

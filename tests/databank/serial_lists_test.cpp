/*
 * Tests the numbered lists File1, File2, ... in the databank "ret". NextFreeSerial reports the
 * first number of a prefix that has no value or only a blank one. AppendSerial writes its value
 * under that number. RemoveSerial moves the list's last entry into the gap it leaves. Each test
 * fills the file, then checks its bytes with content() or single values with Query.
 */
#include <string>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

// Every test here works on the databank named "ret", which the expected bytes show at C:\Data\ret.
class SerialListsTest : public OneDatabankTest
{
  protected:
    SerialListsTest() : OneDatabankTest("ret") {}
};

TEST_F(SerialListsTest, NextFreeSerialIsTheFirstNumberWithoutAValue)
{
    // Asking about a missing databank gives 1 and does not create the file.
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 1);
    EXPECT_FALSE(exists("Data/ret"));
    fill("");
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 1);
    fill("File1=a\r\nFile2=b\r\nFile3=c\r\n");
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 4);
    // The prefix is matched regardless of case, so "file" counts File1 to File3 as well.
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "file"), 4);
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "Dir"), 1);
    fill("File1=a\r\nFile3=c\r\n");
    // The first gap wins: File3 exists, but the missing File2 gives 2.
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 2);
    fill("File1=a\r\nFile2=  \r\nFile3=c\r\n");
    // A value of only blanks counts as free, just like a missing one.
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 2);
}

TEST_F(SerialListsTest, AppendWritesUnderTheNextFreeNumber)
{
    fill("File1=a\r\nFile2=b\r\nFile3=c\r\n");
    m_data.AppendSerial(m_name, "File", "d");
    EXPECT_EQ(content(), "File1=a\r\nFile2=b\r\nFile3=c\r\nFile4=d\r\n");
    m_data.AppendSerial(m_name, "File", "e");
    EXPECT_EQ(m_data.Query(m_name, "File5"), "e");
}

TEST_F(SerialListsTest, AppendOfAnEmptyValueLeavesTheNumberFree)
{
    fill("File1=a\r\nFile2=b\r\nFile3=c\r\n");
    // An empty value writes nothing. The blank value on the next line writes nothing either, so
    // File4 is still free when "d" arrives.
    m_data.AppendSerial(m_name, "File", "");
    EXPECT_EQ(content(), "File1=a\r\nFile2=b\r\nFile3=c\r\n");
    m_data.AppendSerial(m_name, "File", "   ");
    m_data.AppendSerial(m_name, "File", "d");
    EXPECT_EQ(m_data.Query(m_name, "File4"), "d");
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 5);
}

TEST_F(SerialListsTest, AppendCreatesAMissingDatabank)
{
    m_data.AppendSerial(m_name, "File", "first");
    EXPECT_EQ(content(), "File1=first\r\n");
}

TEST_F(SerialListsTest, RemoveMovesTheLastEntryIntoTheGap)
{
    fill("File1=a\r\nFile2=b\r\nFile3=c\r\nFile4=d\r\n");
    // " B " matches "b" after trimming and ignoring case. The last entry, File4=d, moves into
    // File2, so the list stays File1 to File3 with no gap and 4 is free again.
    m_data.RemoveSerial(m_name, "File", " B ");
    EXPECT_EQ(m_data.Query(m_name, "File1"), "a");
    EXPECT_EQ(m_data.Query(m_name, "File2"), "d");
    EXPECT_EQ(m_data.Query(m_name, "File3"), "c");
    EXPECT_EQ(m_data.Query(m_name, "File4"), "");
    EXPECT_EQ(m_data.NextFreeSerial(m_name, "File"), 4);
}

TEST_F(SerialListsTest, RemoveOfTheLastEntryDropsIt)
{
    fill("File1=a\r\nFile2=b\r\nOther=x\r\n");
    // When the removed entry is the last of the list, nothing needs to move: its line simply goes,
    // and the unrelated line stays.
    m_data.RemoveSerial(m_name, "File", "b");
    EXPECT_EQ(content(), "File1=a\r\nOther=x\r\n");
    m_data.RemoveSerial(m_name, "File", "a");
    EXPECT_EQ(content(), "Other=x\r\n");
}

TEST_F(SerialListsTest, RemoveOfAValueNoEntryHoldsChangesNothing)
{
    const std::string before = "File1=a\r\nFile2=b\r\nFileCount=z\r\nFile4=z\r\n";
    fill(before);
    m_data.RemoveSerial(m_name, "File", "z"); // FileCount and File4 are outside the list File1, File2
    // A value that no entry holds leaves the file byte for byte as it was.
    m_data.RemoveSerial(m_name, "File", "q");
    EXPECT_EQ(content(), before);

    fill("File1=a\r\n");
    m_data.RemoveSerial(m_name, "File", "b");
    EXPECT_EQ(content(), "File1=a\r\n");
}

TEST_F(SerialListsTest, RemoveOnAMissingDatabankDoesNothing)
{
    // Removing from a databank that does not exist must not create it.
    m_data.RemoveSerial(m_name, "File", "a");
    EXPECT_FALSE(exists("Data/ret"));
}

} // namespace
} // namespace databanktest

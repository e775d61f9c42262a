/*
 * Tests RemoveAllSerials and SimpleAddSerial, which rewrite the databank "ret" through a swap file
 * in the temporary directory C:\Prog. holdSwap() plays another writer by creating and locking that
 * swap file. While it is held, expectBusy() requires the write to fail with Busy, and the file
 * must keep its bytes. The other tests check which lines the rewrite keeps, how their line ends
 * come out, and that no swap file is left behind.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

// RemoveAllSerials and SimpleAddSerial: writes of whole prefixes and of chosen numbers.
class SerialRewriteTest : public OneDatabankTest
{
  protected:
    SerialRewriteTest() : OneDatabankTest("ret")
    {
        m_data.ResolvePath(m_name); // settles TempDir (C:\Prog here)
    }

    // The swap file's name is built from the databank's last directory and its name: C:\Data\ret
    // gives DSP.Data.ret.TMP.
    const std::string m_swap = "C:\\Prog\\DSP.Data.ret.TMP";

    // Another live writer's swap file: created and locked as this library's writers do.
    std::unique_ptr<platform::File> holdSwap()
    {
        // CreateExclusive plus the lock mirror a live writer. The returned handle keeps the lock
        // until it is destroyed at the end of the test.
        auto swap = m_files.open(m_swap, platform::OpenMode::CreateExclusive);
        EXPECT_TRUE(swap->tryLock());
        return swap;
    }

    // Passes only if the write throws a Failure of kind Busy. If it returns normally, the test
    // fails. An exception of any other type propagates out of the test.
    void expectBusy(const std::function<void()>& write)
    {
        try {
            write();
            ADD_FAILURE() << "no failure while another writer holds the databank";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::Busy);
        }
    }
};

TEST_F(SerialRewriteTest, RemoveAllDropsEveryLineWhoseKeyHoldsThePrefix)
{
    // FileCount holds "File" too, so it goes as well, not just the numbered lines.
    fill("File1=a\r\nFileCount=3\r\nOther=b\r\n");
    m_data.RemoveAllSerials(m_name, "File");
    EXPECT_EQ(content(), "Other=b\r\n");
}

TEST_F(SerialRewriteTest, RemoveAllCopiesEveryOtherLineUnchanged)
{
    fill("comment line\r\n"
         "\r\n"
         "  spaced = x  \r\n"
         "isadir2=y\r\n"
         "=z\r\n"
         "k=\r\n"
         "IsADir3 = dir = w\r\n"
         "no dir here\r"
         "last=1");
    // " dir " is trimmed and matched anywhere in the key, ignoring case, so isadir2 and "IsADir3 "
    // go. "no dir here" has no '=', so it stays. The lone CR and the unended last line both come
    // out ended with CR LF, and the lines with blanks or empty parts are kept unchanged.
    m_data.RemoveAllSerials(m_name, " dir ");
    EXPECT_EQ(content(), "comment line\r\n"
                         "\r\n"
                         "  spaced = x  \r\n"
                         "=z\r\n"
                         "k=\r\n"
                         "no dir here\r\n"
                         "last=1\r\n");
    // The swap file used for the rewrite is deleted afterwards.
    EXPECT_FALSE(exists("Prog/DSP.Data.ret.TMP"));
}

TEST_F(SerialRewriteTest, RemoveAllOnAMissingDatabankCreatesNothing)
{
    m_data.RemoveAllSerials(m_name, "File");
    EXPECT_FALSE(exists("Data/ret"));
    EXPECT_FALSE(exists("Prog/DSP.Data.ret.TMP"));
}

TEST_F(SerialRewriteTest, RemoveAllWaitsForAnotherWriter)
{
    const std::string before = "File1=a\r\nOther=b\r\n";
    fill(before);
    // The swap is held for the rest of the test, so the rewrite below finds it locked.
    const auto swap = holdSwap();
    expectBusy([&] { m_data.RemoveAllSerials(m_name, "File"); });
    EXPECT_EQ(content(), before);
}

TEST_F(SerialRewriteTest, SimpleAddAppendsTheChosenNumberAfterRemovingItsOldLine)
{
    fill("File1=a\r\nFile2=old\r\nOther=x\r\n");
    std::int32_t number = 2;
    // The old File2 line is dropped and the new one appended at the end. The prefix is trimmed to
    // "File", but the value keeps its blanks.
    m_data.SimpleAddSerial(m_name, " File ", " v ", number);
    EXPECT_EQ(content(), "File1=a\r\nOther=x\r\nFile2= v \r\n");
    EXPECT_EQ(number, 2);

    number = 7;
    // The chosen number is written as given, even though File3 to File6 do not exist.
    m_data.SimpleAddSerial(m_name, "File", "gap", number);
    EXPECT_EQ(content(), "File1=a\r\nOther=x\r\nFile2= v \r\nFile7=gap\r\n");
}

TEST_F(SerialRewriteTest, SimpleAddCreatesAMissingDatabank)
{
    std::int32_t number = 1;
    m_data.SimpleAddSerial(m_name, "File", "v", number);
    EXPECT_EQ(content(), "File1=v\r\n");
    EXPECT_FALSE(exists("Prog/DSP.Data.ret.TMP"));
}

TEST_F(SerialRewriteTest, SimpleAddRefusesALineEndInTheValue)
{
    fill("File1=a\r\n");
    std::int32_t number = 2;
    // A value with a line end could add another entry, so it is refused before the file is
    // touched.
    EXPECT_THROW(m_data.SimpleAddSerial(m_name, "File", "v\r\nInjected=1", number), platform::Failure);
    EXPECT_EQ(content(), "File1=a\r\n");
}

TEST_F(SerialRewriteTest, SimpleAddWaitsForAnotherWriter)
{
    fill("Other=b\r\n");
    const auto swap = holdSwap();
    std::int32_t number = 1;
    expectBusy([&] { m_data.SimpleAddSerial(m_name, "File", "v", number); });
    EXPECT_EQ(content(), "Other=b\r\n");
}

} // namespace
} // namespace databanktest

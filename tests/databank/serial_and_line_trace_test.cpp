/*
 * Checks the trace lines that serial searches, appends, removals, simple adds and line queries
 * write for the databank "ret". The constructor resolves the path and then starts tracing. Each
 * test runs some operations and compares the result of traced(). traced() cuts each new log line
 * after its first "| " and remembers how far into the log it has read, so each call returns only
 * the lines added since the last call. The expected texts give the databank's file number ("serial
 * 1"), any swap file's number, and an empty number where no databank exists.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"

namespace databanktest {
namespace {

using Texts = std::vector<std::string>;

// Trace lines of the serial and line operations, each checked without its time stamp.
class SerialAndLineTraceTest : public OneDatabankTest
{
  protected:
    SerialAndLineTraceTest() : OneDatabankTest("ret")
    {
        m_data.ResolvePath(m_name); // the start-up lines of the first access stay out of the log
        // Tracing starts only here, so the first traced() call reads from offset 0 and sees
        // nothing from the constructor's path resolution.
        m_data.StartTrace(false);
    }

    // The texts traced since the last call.
    Texts traced()
    {
        Texts texts;
        const std::string log = traceLog();
        // Every log line ends with CR LF. The loop starts at m_seen, so it skips lines already
        // returned and stops at the end of the log.
        for (std::size_t start = m_seen; start < log.size();) {
            const auto end = log.find("\r\n", start);
            const std::string line = log.substr(start, end - start);
            // Everything up to and including the first "| " is the time stamp, so it is dropped.
            // For example, "stamp | Database ..." keeps "Database ...".
            texts.push_back(line.substr(line.find("| ") + 2));
            start = end + 2;
        }
        // Saving the log size here makes the next call start after the last line returned now.
        m_seen = log.size();
        return texts;
    }

  private:
    // Byte offset into the trace log up to which lines have already been returned.
    std::size_t m_seen = 0;
};

TEST_F(SerialAndLineTraceTest, SearchesNameTheFileTheyRead)
{
    fill("File1=a\r\nFile2=b\r\n");
    // The blanks around the prefix " File " do not stop the search from reporting File2. FindEntry
    // also reports the key it found, even though " A " differs from "a" in case and blanks.
    m_data.FindSerial(m_name, " File ", "b");
    m_data.FindEntry(m_name, " A ");
    // A databank that does not exist is traced with an empty file number and an empty result.
    m_data.FindSerial("C:\\Data\\none", "File", "b");
    EXPECT_EQ(traced(), (Texts{"Database C:\\Data\\ret serial 1 FindSerial ==>> [File2]",
                               "Database C:\\Data\\ret serial 1 FindEntry [ A ] ==>> [File1]",
                               "Database C:\\Data\\none serial  FindSerial ==>> []"}));
}

TEST_F(SerialAndLineTraceTest, AppendTracesFirst)
{
    fill("File1=a\r\n");
    // The value is traced exactly as passed, trailing blank included. Only the first trace line is
    // checked.
    m_data.AppendSerial(m_name, "File", "b ");
    const Texts texts = traced();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Database C:\\Data\\ret Append serial [File] [b ]");
}

TEST_F(SerialAndLineTraceTest, RemoveAllNamesTheNewFileAndTheSwapFile)
{
    fill("File1=a\r\nOther=b\r\n");
    m_data.RemoveAllSerials(m_name, " File");
    const Texts texts = traced();
    ASSERT_GE(texts.size(), 2u);
    // The last two lines name the databank's file as number 1 and the swap file as number 2. The
    // prefix keeps its leading blank in the trace.
    EXPECT_EQ(texts[texts.size() - 2], "Database C:\\Data\\ret serial 1 RemoveAllSerials [ File]");
    EXPECT_EQ(texts.back(), "Swap serial 2 RemoveAllSerials");

    // A databank that does not exist ends the trace line with "DATABANK NOT FOUND!!" and has no
    // file number.
    m_data.RemoveAllSerials("C:\\Data\\none", "File");
    EXPECT_EQ(traced(),
              (Texts{"Database C:\\Data\\none serial  RemoveAllSerials [File] DATABANK NOT FOUND!!"}));
}

TEST_F(SerialAndLineTraceTest, SimpleAddTracesLast)
{
    std::int32_t number = 3;
    m_data.SimpleAddSerial(m_name, " File ", "v", number);
    const Texts texts = traced();
    ASSERT_FALSE(texts.empty());
    // The swap file that guards the append holds number 1.
    EXPECT_EQ(texts.back(), "Database C:\\Data\\ret serial 2 SimpleAddSerial [ File ], [v]");
}

TEST_F(SerialAndLineTraceTest, LineAccessTracesWhatItRead)
{
    fill("x\r\na = 1\r\n");
    m_data.CountLines(m_name);
    m_data.QueryByLineNumber(m_name, 2);
    m_data.QueryByLineNumber(m_name, 1);
    // The line "a = 1" is traced trimmed as "a=1". The line "x" has no '=', so it is traced with
    // an empty key and value, as "=".
    EXPECT_EQ(traced(), (Texts{"Database C:\\Data\\ret serial 1(number of lines) ==>> [2]",
                               "Database C:\\Data\\ret serial 1 QueryByLineNumber [2] ==>> [a=1]",
                               "Database C:\\Data\\ret serial 1 QueryByLineNumber [1] ==>> [=]"}));
}

TEST_F(SerialAndLineTraceTest, EmptyOrMissingFileTracesNoLineAccess)
{
    // With an empty file and with a missing file, neither counting nor querying a line traces
    // anything.
    fill("");
    m_data.CountLines(m_name);
    m_data.QueryByLineNumber(m_name, 1);
    m_data.QueryByLineNumber("C:\\Data\\none", 1);
    EXPECT_EQ(traced(), Texts{});
}

} // namespace
} // namespace databanktest

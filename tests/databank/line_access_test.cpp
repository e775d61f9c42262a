/*
 * Tests the line-based access to one databank file. CountLines counts its lines, and
 * QueryByLineNumber gives the entry on a numbered line. Both are checked on files written by the
 * fixture's fill, on a missing file and on an empty one, and a name without a drive is looked up
 * under the program directory.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

using databank::LineEntry;

class LineAccessTest : public OneDatabankTest
{
  protected:
    LineAccessTest() : OneDatabankTest("lines") {}
};

struct CountCase
{
    std::string bytes;
    std::int32_t count;
};

TEST_F(LineAccessTest, CountsLinesWithoutTheEmptyLastOne)
{
    // A lone CR ends a line, a lone LF does not, and only an empty last line is dropped. So "a=1
    // CR b LF c CR LF spaces CR LF" holds "a=1", "b LF c" and the blank line, giving 3, and two CR
    // LF pairs keep the first empty line, giving 1.
    const std::vector<CountCase> cases = {
        {"a=1\r\nb=2\r\n", 2},
        {"a=1\r\nb=2\r\n\r\n", 2},
        {"a=1\r\nb=2", 2},
        {"\r\n", 0},
        {"", 0},
        {"\r\n\r\n", 1},
        {"a=1\rb\nc\r\n   \r\n", 3},
        {"comment\r\n\r\nx=1\r\n", 3},
    };
    for (const auto& [bytes, count] : cases) {
        fill(bytes);
        // A fresh object for each file: the caches must not answer for the file written before.
        databank::Data data{platform::Services{m_drives, m_files, m_clock, m_environment, m_processes}};
        EXPECT_EQ(data.CountLines(m_name), count) << "[" << bytes << "]";
    }
}

TEST_F(LineAccessTest, CountingAMissingDatabankFails)
{
    // Counting fails on a missing file, while QueryByLineNumber on a missing file gives the empty
    // entry.
    EXPECT_THROW(m_data.CountLines(m_name), platform::Failure);
}

struct LineCase
{
    std::int32_t number;
    LineEntry entry;
};

TEST_F(LineAccessTest, GivesTheEntryOnTheLine)
{
    fill("comment\r\n"
         "first=1\r\n"
         "\r\n"
         " k = v \r\n"
         "a=b=c\r\n"
         "=x\r\n"
         "tab\t=\tt\r\n"
         "last=9");
    // Lines without an equals sign, empty lines and numbers outside 1 to 8 give the empty entry;
    // keys and values lose spaces but keep tabs.
    const std::vector<LineCase> cases = {
        {1, {}},
        {2, {"first", "1"}},
        {3, {}},
        {4, {"k", "v"}},
        {5, {"a", "b=c"}},
        {6, {"", "x"}},
        {7, {"tab\t", "\tt"}},
        {8, {"last", "9"}},
        {9, {}},
        {0, {}},
        {-1, {}},
    };
    for (const auto& [number, entry] : cases)
        EXPECT_EQ(m_data.QueryByLineNumber(m_name, number), entry) << "line " << number;
}

TEST_F(LineAccessTest, NoFileOrAnEmptyOneGivesTheEmptyEntry)
{
    EXPECT_EQ(m_data.QueryByLineNumber(m_name, 1), LineEntry{});
    // Looking up a line does not create the missing file.
    EXPECT_FALSE(exists("Data/lines"));
    fill("");
    EXPECT_EQ(m_data.QueryByLineNumber(m_name, 1), LineEntry{});
    EXPECT_EQ(m_data.CountLines(m_name), 0);
}

TEST_F(LineAccessTest, RelativeNameIsReadUnderTheProgramDirectory)
{
    write("Prog/settings", "x=1\r\ny=2\r\n");
    EXPECT_EQ(m_data.CountLines("settings"), 2);
    EXPECT_EQ(m_data.QueryByLineNumber("settings", 2), (LineEntry{"y", "2"}));
}

} // namespace
} // namespace databanktest

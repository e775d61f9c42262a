/*
 * Tests the searches of the databank "ret". FindSerial gives the key of the last line whose key
 * contains the prefix and whose trimmed value matches, ignoring case. SerialOf gives the number
 * that follows in that key, or 0. FindEntry gives the key of the last line whose value contains
 * the text. A table drives FindSerial and SerialOf together over one file.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

class SerialSearchTest : public OneDatabankTest
{
  protected:
    SerialSearchTest() : OneDatabankTest("ret") {}
};

// One lookup: the prefix and value asked for, with the key and number expected.
struct SearchCase
{
    std::string prefix;
    std::string value;
    std::string key;
    std::int32_t number;
};

TEST_F(SerialSearchTest, FindsTheLastLineWhoseValueMatchesWithinThePrefix)
{
    fill("File1=a.txt\r\n"
         "File2=B.TXT\r\n"
         "File3=b.txt\r\n"
         "no entry b.txt\r\n"
         "IsADir3=x\r\n"
         "file7 = Q \r\n"
         "File8=a=b\r\n"
         "Count=b.txt\r\n");
    // "b.txt" matches both B.TXT and b.txt, and the later File3 wins. "no entry b.txt" has no '=',
    // so it is never a candidate. " FILE " keeps its blanks and so is six characters long: nothing
    // numeric follows them in "file7", which gives 0. "FILE" skips four characters and reads 7.
    const std::vector<SearchCase> cases = {
        {"File", "b.txt", "File3", 3},
        {"File", " a.txt ", "File1", 1},
        {"File", "c.txt", "", 0},
        // The prefix may stand anywhere in the key; the number is read after as many characters as
        // the prefix has.
        {"Dir", "x", "IsADir3", 0},
        {" FILE ", "q", "file7", 0},
        {"FILE", "q", "file7", 7},
        {"File", "a=b", "File8", 8},
        {"", "b.txt", "Count", 0},
    };
    for (const auto& [prefix, value, key, number] : cases) {
        // The streamed prefix and value name the case in a failure message.
        EXPECT_EQ(m_data.FindSerial(m_name, prefix, value), key) << prefix << " / " << value;
        EXPECT_EQ(m_data.SerialOf(m_name, prefix, value), number) << prefix << " / " << value;
    }
}

TEST_F(SerialSearchTest, MissingOrEmptyDatabankHoldsNothing)
{
    // A missing databank gives an empty key and 0, and searching must not create it.
    EXPECT_EQ(m_data.FindSerial(m_name, "File", "a"), "");
    EXPECT_EQ(m_data.SerialOf(m_name, "File", "a"), 0);
    EXPECT_EQ(m_data.FindEntry(m_name, "a"), "");
    EXPECT_FALSE(exists("Data/ret"));
    fill("");
    EXPECT_EQ(m_data.FindSerial(m_name, "File", "a"), "");
    EXPECT_EQ(m_data.FindEntry(m_name, "a"), "");
}

TEST_F(SerialSearchTest, NumberTooLargeForThirtyTwoBitsFails)
{
    // 99999999999 is larger than 2147483647, the maximum of a 32-bit signed number, so SerialOf
    // throws rather than returning a wrapped number.
    fill("File99999999999=big\r\n");
    EXPECT_THROW(m_data.SerialOf(m_name, "File", "big"), platform::Failure);
}

TEST_F(SerialSearchTest, FindEntryTakesTheLastValueThatContainsTheText)
{
    fill("File1=Hello World\r\n"
         "File2=world peace\r\n"
         "Name=  padded\r\n"
         "world=no\r\n"
         "Other=xyz\r\n");
    // "Hello World" and "world peace" both contain the text ignoring case, and the later File2
    // wins. The key "world" is not searched. " xy " is trimmed before it is matched against "xyz".
    EXPECT_EQ(m_data.FindEntry(m_name, "WORLD"), "File2");
    EXPECT_EQ(m_data.FindEntry(m_name, " xy "), "Other");
    EXPECT_EQ(m_data.FindEntry(m_name, "  pad"), "Name");
    EXPECT_EQ(m_data.FindEntry(m_name, "absent"), "");
}

} // namespace
} // namespace databanktest

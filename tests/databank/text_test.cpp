/*
 * Checks the static parsers of databank::Data without any fixture. One splits a line into key and
 * value, one reads a whole number from the start of a text, and one reads a number from the first
 * character below 'A'. Case tables pair each input with its expected result. Inputs a parser must
 * refuse are checked to throw platform::Failure.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/failure.h"

namespace {

using databank::Data;

struct LineCase
{
    std::string line;
    std::string key;
    std::string value;
};

TEST(LineFormat, KeyAndValueSplitAtTheFirstEqualsSignAndLoseTheirBlanks)
{
    // Only the first '=' splits, so "  a = b = c  " gives a and "b = c". Trimming removes spaces
    // only, from the outer ends of each part, and leaves tabs and line feeds in place.
    const std::vector<LineCase> cases = {
        {"  a = b = c  ", "a", "b = c"},
        {"=x", "", "x"},
        {"k=", "k", ""},
        {"k =   ", "k", ""},
        {"=", "", ""},
        {"\tk = v\t", "\tk", "v\t"}, // blanks are spaces only
        {"Old = Yes", "Old", "Yes"},
        {"a\nb=c\nd", "a\nb", "c\nd"},
    };
    for (const auto& [line, key, value] : cases) {
        EXPECT_EQ(Data::KeyOfLine(line), key) << line;
        EXPECT_EQ(Data::ValueOfLine(line), value) << line;
    }
}

TEST(LineFormat, LineWithoutEqualsSignHasNoKeyButItsWholeTextAsValue)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  no entry here  ", "no entry here"},
        {"", ""},
        {"   ", ""},
    };
    // Without an '=', ValueOfLine still returns the trimmed line, while KeyOfLine throws
    // InvalidArgument, even for an empty line.
    for (const auto& [line, value] : cases) {
        EXPECT_EQ(Data::ValueOfLine(line), value) << line;
        try {
            Data::KeyOfLine(line);
            ADD_FAILURE() << "KeyOfLine accepted \"" << line << "\"";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::InvalidArgument);
        }
    }
}

struct NumberCase
{
    std::string text;
    std::int32_t number;
};

// Ends of the 32-bit range, which the parser must reach exactly without failing.
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

TEST(LeadingNumberTest, ReadsTheNumberAtTheStart)
{
    // "2147483647.4" rounds down to the maximum, "-2147483648.5" rounds to the even -2147483648,
    // and "21474836.47E2" is 2147483647. "&H80000000" is the minimum's bit pattern, not
    // 2147483648. A sign before & gives 0. A hex or octal number stops at its first foreign digit:
    // "&H1G" is 1 and "&o178" is 15. An exponent without digits is ignored, so "1E" is 1.
    const std::vector<NumberCase> cases = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"12abc", 12},
        {"+7", 7},
        {"-", 0},
        {"--5", 0},
        {"007", 7},
        // Blanks, tabs and line feeds count nowhere, even inside the number; a CR stops it.
        {"  1 2 3 ", 123},
        {"\t-\n4 2", -42},
        {"\r5", 0},
        {"4\r5", 4},
        // Rounded to the nearest whole number, halves to the even neighbour.
        {"1.49", 1},
        {"1.5", 2},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"-3.5", -4},
        {"0.5", 0},
        {".51", 1},
        {"-.4", 0},
        {"12.5.3", 12},
        // Exponents with E or D, either case.
        {"1E3", 1000},
        {"1.5D2", 150},
        {"2e-1", 0},
        {"25E-1", 2},
        {"35d-1", 4},
        {"0.001E3", 1},
        {"1E", 1},
        {"1E+", 1},
        {"1E-400", 0},
        {"0E999999999999999999", 0},
        {"1 E 2", 100},
        // The 32-bit range is kept exactly at both ends.
        {"2147483647", int32Max},
        {"2147483647.4", int32Max},
        {"-2147483648", int32Min},
        {"-2147483648.5", int32Min},
        {"21474836.47E2", int32Max},
        // &H and &O forms are 32-bit patterns.
        {"&H1F", 31},
        {"&hff", 255},
        {"&HFFFF", 65535},
        {"&H7FFFFFFF", int32Max},
        {"&H80000000", int32Min},
        {"&HFFFFFFFF", -1},
        {"&H0000000001", 1},
        {"&H1G", 1},
        {"&H", 0},
        {"& H 1 0", 16},
        {"&O17", 15},
        {"&o178", 15},
        {"&O37777777777", -1},
        {"&X1", 0},
        {"-&H10", 0},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(Data::LeadingNumber(text), number) << "text [" << text << "]";
}

TEST(LeadingNumberTest, NumberOutsideThirtyTwoBitsFails)
{
    // "2147483647.5" rounds to 2147483648 and "-2147483648.51" to -2147483649, both outside the
    // range. "&HFFFFFFFFF" is too large even as a pattern, while "&H0000000001" passes with its
    // leading zeros. A zero mantissa keeps "0E999999999999999999" at 0, yet "1E999999999999"
    // fails.
    for (const std::string text :
         {"2147483648", "2147483647.5", "-2147483649", "-2147483648.51", "1E10", "1E999999999999",
          "99999999999999999999999", "&H100000000", "&HFFFFFFFFF", "&O40000000000"}) {
        try {
            Data::LeadingNumber(text);
            ADD_FAILURE() << "no failure for [" << text << "]";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::InvalidArgument) << text;
        }
    }
}

TEST(TrailingNumberTest, ReadsFromTheFirstCharacterBelowA)
{
    // Parsing starts at the first character below 'A', with the leading-number rules. "File.5"
    // reads ".5", which is 0.5 and rounds to the even 0. "File-3" reads "-3". '_' and '[' are not
    // below 'A', so "File_3" and "File[2]" read "3" and "2]". "IsADir3" skips its A, and "12File"
    // starts at once.
    const std::vector<NumberCase> cases = {
        {"File12", 12},
        {"IsADir3", 3},
        {"File", 0},
        {"File 7", 7},
        {"File-3", -3},
        {"File_3", 3},
        {"File[2]", 2},
        {"File.5", 0},
        {"File&H10", 16},
        {"", 0},
        {"\xC4\xD6"
         "7",
         7},
        {"12File", 12},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(Data::TrailingNumber(text), number) << "text [" << text << "]";
}

TEST(TrailingNumberTest, NumberOutsideThirtyTwoBitsFails)
{
    // Only the failure's type is checked here, not its kind.
    EXPECT_THROW(Data::TrailingNumber("File99999999999"), platform::Failure);
}

} // namespace

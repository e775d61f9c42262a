/*
 * Checks the text bounds helpers. characterCount counts UTF-8 sequences and takes any byte outside
 * a valid sequence as one character. shortenedInMiddle keeps both ends of a text around the
 * ellipsis within a character limit. boundedLogLine cuts at a byte limit without splitting a
 * character and adds a marker with the full size. countText and byteCountText group digits with
 * commas, and use KiB or MiB only for exact multiples.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "basics/text_bounds.h"

namespace {

using basics::Ellipsis;

// The ellipsis as a string, so it can be joined into the expected texts.
const std::string e = std::string(Ellipsis);
const std::string eAcute = "\xC3\xA9"; // one character, two bytes

TEST(TextBoundsTest, CharactersAreUtf8SequencesOrSingleStrayBytes)
{
    const struct
    {
        std::string text;
        std::size_t characters;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf" + eAcute, 4},
        {"\xF0\x9F\x98\x80", 1},
        {"caf\xE9.txt", 8}, // a byte that is no UTF-8 counts alone
        {"\xE2\x80", 2},    // a sequence cut short: each byte alone
        {"\x80\x80", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::characterCount(c.text), c.characters) << c.text;
}

TEST(TextBoundsTest, LongTextIsShortenedInItsMiddle)
{
    const struct
    {
        std::string text;
        std::size_t max;
        std::string shortened;
    } cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abc" + e + "fg"},
        {"abcdefgh", 5, "ab" + e + "gh"},
        {"abcdefgh", 1, e},
        {eAcute + eAcute + eAcute + eAcute + eAcute, 4, eAcute + eAcute + e + eAcute},
    };
    // For seven characters and a maximum of 6, three characters are kept before the ellipsis and
    // two after. With a maximum of 1 only the ellipsis is left. Every result must also fit within
    // the maximum number of characters.
    for (const auto& c : cases) {
        const std::string shortened = basics::shortenedInMiddle(c.text, c.max);
        EXPECT_EQ(shortened, c.shortened) << c.text << " to " << c.max;
        EXPECT_LE(basics::characterCount(shortened), c.max);
    }
}

TEST(TextBoundsTest, LongLogLineIsCutWithAMarkerNeverInsideACharacter)
{
    EXPECT_EQ(basics::boundedLogLine("short", 5), "short");
    // Four bytes are kept, and the marker gives the ten bytes of the whole line.
    EXPECT_EQ(basics::boundedLogLine("abcdefghij", 4), "abcd [line cut, 10 bytes in all]");
    // The fifth byte would split the second "é": the cut comes before it.
    const std::string cut = basics::boundedLogLine("abc" + eAcute + eAcute + "xyz", 6);
    EXPECT_EQ(cut, "abc" + eAcute + " [line cut, 10 bytes in all]");

    // A ten-million-byte line stays within the limit plus 64 bytes for the marker.
    const std::string huge(10'000'000, 'x');
    EXPECT_LT(basics::boundedLogLine(huge, 8192).size(), 8192u + 64);
}

TEST(TextBoundsTest, BoundsAreNamedWithGroupedDigitsAndWholeUnits)
{
    const struct
    {
        std::uint64_t number;
        std::string count, bytes;
    } cases[] = {
        {0, "0", "0 bytes"},
        {1, "1", "1 byte"},
        {999, "999", "999 bytes"},
        {1000, "1,000", "1,000 bytes"},
        {1024, "1,024", "1 KiB"},
        {1025, "1,025", "1,025 bytes"},
        {4096, "4,096", "4 KiB"},
        {1'000'000, "1,000,000", "1,000,000 bytes"},
        {256ull << 20, "268,435,456", "256 MiB"},
        {3ull << 30, "3,221,225,472", "3,072 MiB"},
    };
    // 1,000 and 1,000,000 are not multiples of 1,024, so they stay in bytes. 3 GiB is written as
    // 3,072 MiB: no larger unit is used.
    for (const auto& c : cases) {
        EXPECT_EQ(basics::countText(c.number), c.count);
        EXPECT_EQ(basics::byteCountText(c.number), c.bytes);
    }
}

} // namespace

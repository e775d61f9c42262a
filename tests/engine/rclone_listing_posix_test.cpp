// Parsed as the rclone link reads it, which exists where the link does: not on Windows.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/rclone_listing.h"

namespace {

// A plain copy of what the reader yields for one item, so whole lists compare with == and print in
// failure messages.
struct Entry
{
    std::string name;
    bool isDirectory;
    std::uint64_t size;
    // Seconds of the item's ModTime; the cases expect 0 where the time is absent or is not a
    // string in the timestamp form.
    std::int64_t modifiedSeconds;
    bool operator==(const Entry&) const = default;
};

// Feeds the answer to the reader through a stream and copies each entry it yields; nameKey picks
// which key of an item names the entry, so passing "Path" names a tree's items by their paths.
// Anything the reader throws passes through to the test.
std::vector<Entry> read(const std::string& answer, const std::string& nameKey = "Name")
{
    std::istringstream text(answer);
    std::vector<Entry> entries;
    for (const engine::ListingEntry& entry : engine::readListingAnswer(text, nameKey))
        entries.push_back({entry.name, entry.isDirectory, entry.size, entry.modifiedSeconds});
    return entries;
}

constexpr std::int64_t Stamp = 1797172416; // 2026-12-13T14:33:36Z

// Each case lists only the items that come out. Keys under nested objects and arrays are not taken
// as the item's own. A negative size, a string size or a directory's size comes out as 0, and an
// oversized number stops at the largest int64 value.
TEST(ListingAnswer, ItemsBecomeEntriesAndEverythingElseIsSkipped)
{
    const struct
    {
        const char* what;
        std::string answer;
        std::vector<Entry> entries;
    } cases[] = {
        {"an answer as rclone gives it",
         R"({"list":[{"Path":"d/a","Name":"a","Size":5,"MimeType":"x","ModTime":"2026-12-13T14:33:36Z",)"
         R"("IsDir":false},{"Path":"d/s","Name":"s","Size":-1,"ModTime":"2026-12-13T14:33:36Z","IsDir":true}]})",
         {{"a", false, 5, Stamp}, {"s", true, 0, Stamp}}},
        {"objects and arrays nested in an item, keys of the entry's names inside them",
         R"({"list":[{"Name":"a","Hashes":{"Name":"no","Size":9,"IsDir":true,"deeper":[{"Name":"no"}]},)"
         R"("Tags":[{"Name":"no"},["Size",3]],"Size":5,"Metadata":{"ModTime":"2000-01-01T00:00:00Z"},)"
         R"("ModTime":"2026-12-13T14:33:36Z"}]})",
         {{"a", false, 5, Stamp}}},
        {"values given before a nested object",
         R"({"list":[{"Size":7,"IsDir":false,"ModTime":"2026-12-13T14:33:36Z","Hashes":{"md5":"x"},"Name":"b"}]})",
         {{"b", false, 7, Stamp}}},
        {"items that are no object or have no name",
         R"({"list":[1,"x",null,true,[{"Name":"deep"}],{"Name":""},{"Name":5},{"IsDir":true},{"Name":"c"}]})",
         {{"c", false, 0, 0}}},
        {"lists under other keys and deeper",
         R"({"other":[{"Name":"no"}],"list":[{"Name":"d"}],"more":{"list":[{"Name":"no"}]}})",
         {{"d", false, 0, 0}}},
        {"a list given twice counts once, the last",
         R"({"list":[{"Name":"first"}],"list":[{"Name":"last"}]})",
         {{"last", false, 0, 0}}},
        {"sizes of other kinds and a directory's size",
         R"({"list":[{"Name":"f","Size":12.9},{"Name":"g","Size":-3},{"Name":"h","Size":"7"},)"
         R"({"Name":"i","Size":18446744073709551615},{"Name":"j","Size":1e300},{"Name":"k","IsDir":true,"Size":4}]})",
         {{"f", false, 12, 0},
          {"g", false, 0, 0},
          {"h", false, 0, 0},
          {"i", false, 9223372036854775807u, 0},
          {"j", false, 9223372036854775807u, 0},
          {"k", true, 0, 0}}},
        {"times that are none and flags that are no flag",
         R"({"list":[{"Name":"t","ModTime":"yesterday","IsDir":"true"},{"Name":"u","ModTime":5,"IsDir":1}]})",
         {{"t", false, 0, 0}, {"u", false, 0, 0}}},
        {"escapes in a name",
         R"({"list":[{"Name":"q\"b\\s\/\u00e9\ufffd\n"}]})",
         {{"q\"b\\s/\xC3\xA9\xEF\xBF\xBD\n", false, 0, 0}}},
        {"an answer without its list", R"({"error":"x"})", {}},
        {"a list that is no array", R"({"list":{"Name":"no"}})", {}},
        {"an answer that is no object", R"([{"list":[{"Name":"no"}]}])", {}},
    };
    // The description goes with a failing comparison so the case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.answer), c.entries) << c.what;
}

TEST(ListingAnswer, ATreeIsNamedByItsPaths)
{
    // The item without a Path is left out even though it has a Name.
    EXPECT_EQ(read(R"({"list":[{"Name":"n","Path":"d/sub/n","IsDir":true},{"Name":"m"}]})", "Path"),
              (std::vector<Entry>{{"d/sub/n", true, 0, 0}}));
}

TEST(ListingAnswer, AnAnswerCutShortAnywhereIsUnreadableRatherThanShorter)
{
    const std::string whole = R"({"list":[{"Name":"a","Size":5,"Hashes":{"md5":"x"},"IsDir":false},)"
                              R"({"Name":"b\u00e9","ModTime":"2026-12-13T14:33:36Z"}]})";
    // The whole answer must read first, so the throws below come from the cut and not from the
    // text itself.
    ASSERT_EQ(read(whole).size(), 2u);
    // Every prefix, from empty to one byte short, must throw; none may yield the entries read so
    // far.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_THROW(read(whole.substr(0, length)), engine::ListingAnswerUnreadable)
            << whole.substr(0, length);
}

TEST(ListingAnswer, AMalformedAnswerIsUnreadable)
{
    // These are a trailing comma, a second value after the object, a missing comma, a byte that is
    // not UTF-8, an unknown escape, text that is not JSON and an empty answer.
    const char* const answers[] = {
        R"({"list":[{"Name":"a"},]})",
        R"({"list":[{"Name":"a"}]} {"list":[]})",
        R"({"list":[{"Name":"a" "Size":1}]})",
        "{\"list\":[{\"Name\":\"not \xFF UTF-8\"}]}",
        R"({"list":[{"Name":"a\x"}]})",
        "<html>Bad Gateway</html>",
        "",
    };
    for (const char* answer : answers)
        EXPECT_THROW(read(answer), engine::ListingAnswerUnreadable) << answer;
}

TEST(ListingAnswer, AHugeNameComesWhole)
{
    // 8 << 20 is 8388608 bytes, and the name must come back whole at that length.
    std::string name(8 << 20, 'n');
    // Three bytes in the middle become the UTF-8 form of U+FFFD, so a multi-byte character sits
    // deep inside the name.
    name.replace(name.size() / 2, 3, "\xEF\xBF\xBD");
    // A distinct last byte shows that the name's end is kept.
    name.back() = 'z';
    // The item after the huge name must still be read, so the reader has to go on past it.
    EXPECT_EQ(read(R"({"list":[{"Name":")" + name + R"(","Size":1},{"Name":"after"}]})"),
              (std::vector<Entry>{{name, false, 1, 0}, {"after", false, 0, 0}}));
}

} // namespace

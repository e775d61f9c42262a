#include <string>

#include <gtest/gtest.h>

#include "basics/visible_text.h"

namespace {

using namespace std::string_literals;

// A UTF-16 text in a form a failure message can print.
std::string printable(const std::u16string& text)
{
    // ASCII code units are copied. Any other unit is written as its decimal number in angle
    // brackets, so a failing case can be read in the log.
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
    return out;
}

TEST(VisibleTextTest, CharactersThatChangeRenderingAreWrittenVisibly)
{
    // The s suffix on the nul case keeps the embedded NUL and everything after it, which a plain
    // literal would end at. The neighbouring code points listed later pass unchanged, which pins
    // down both ends of each escaped range.
    const struct
    {
        std::u16string text;
        std::u16string shown;
    } cases[] = {
        {u"", u""},
        {u"plain name.txt", u"plain name.txt"},
        {u"<a href=\"x\">link</a>", u"<a href=\"x\">link</a>"}, // markup is not this helper's concern
        {u"caf\u00e9 \u65e5\u672c \U0001F600", u"caf\u00e9 \u65e5\u672c \U0001F600"},
        {u"rtl\u202etxt.exe", u"rtl\\u202Etxt.exe"},
        {u"\u202a\u202b\u202c\u202d", u"\\u202A\\u202B\\u202C\\u202D"},
        {u"\u2066\u2067\u2068\u2069", u"\\u2066\\u2067\\u2068\\u2069"},
        {u"\u200e\u200f\u061c", u"\\u200E\\u200F\\u061C"},
        {u"line\u2028para\u2029", u"line\\u2028para\\u2029"},
        {u"zw\u200bj\u200cn\u200dw\u2060b\ufeff", u"zw\\u200Bj\\u200Cn\\u200Dw\\u2060b\\uFEFF"},
        {u"nul\u0000tab\tlf\ncr\r"s, u"nul\\u0000tab\\u0009lf\\u000Acr\\u000D"},
        {u"\u001f\u007f", u"\\u001F\\u007F"},
        {u"c1\u0080\u0085\u009f", u"c1\\u0080\\u0085\\u009F"},
        // Neighbours of the ranges show themselves.
        {u" ~\u00a0\u200a\u2010\u2027\u202f\u2061\u2065\u206a\ufefe",
         u" ~\u00a0\u200a\u2010\u2027\u202f\u2061\u2065\u206a\ufefe"},
        // A name that already reads like an escape stays as it is.
        {u"a\\u202Eb", u"a\\u202Eb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basics::visibleText(c.text), c.shown) << printable(c.text);
}

TEST(VisibleTextTest, LinesKeepTheirLineFeedsAndNothingElse)
{
    // The carriage return and the tab are still escaped. Only the line feed survives here, while
    // visibleText escapes it too.
    EXPECT_EQ(basics::visibleLines(u"Cannot read\nrtl\u202etxt.exe\r\tend"),
              u"Cannot read\nrtl\\u202Etxt.exe\\u000D\\u0009end");
    EXPECT_EQ(basics::visibleText(u"a\nb"), u"a\\u000Ab");
}

} // namespace

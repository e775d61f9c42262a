/*
 * Makes rendering-changing UTF-16 units visible. Each unit that changesRendering flags becomes a
 * backslash, u and four upper-case hex digits, taken from the top nibble down. visibleLines
 * differs from visibleText only in letting line feeds through.
 */
#include "basics/visible_text.h"

namespace basics {

namespace {

std::u16string visible(std::u16string_view text, bool keepLineFeeds)
{
    constexpr std::u16string_view Hex = u"0123456789ABCDEF";
    std::u16string shown;
    shown.reserve(text.size());
    for (const char16_t c : text) {
        if (!changesRendering(c) || (keepLineFeeds && c == u'\n')) {
            shown += c;
            continue;
        }
        shown += u"\\u";
        // For U+202E, the shifts 12, 8, 4 and 0 give the digits 2, 0, 2 and E.
        for (int shift = 12; shift >= 0; shift -= 4)
            shown += Hex[(c >> shift) & 0xF];
    }
    return shown;
}

} // namespace

bool changesRendering(char16_t c)
{
    const auto within = [c](char16_t first, char16_t last) { return c >= first && c <= last; };
    return within(0x0000, 0x001F) || within(0x007F, 0x009F) || c == 0x061C || within(0x200B, 0x200F) ||
           within(0x2028, 0x202E) || c == 0x2060 || within(0x2066, 0x2069) || c == 0xFEFF;
}

std::u16string visibleText(std::u16string_view text)
{
    return visible(text, false);
}

std::u16string visibleLines(std::u16string_view text)
{
    return visible(text, true);
}

} // namespace basics

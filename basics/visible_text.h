#pragma once

#include <string>
#include <string_view>

namespace basics {

// Texts from outside (file names, servers' answers, node files) may hold characters that change how
// the text around them renders: "rtl\u202Etxt.exe" shows as "rtlexe.txt". Shown text writes each
// such character visibly as "\uXXXX" (four upper-case hexadecimal digits); what an action uses is
// always the text as it came, never what is shown.

// Whether c changes how text renders rather than showing itself: the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), the line and paragraph separators
// (U+2028, U+2029), the zero-width characters (U+200B-U+200D, U+2060, U+FEFF), the C0 controls and
// DEL (U+0000-U+001F, U+007F) and the C1 controls (U+0080-U+009F).
bool changesRendering(char16_t c);

// text with every character that changes how text renders written as "\uXXXX".
std::u16string visibleText(std::u16string_view text);

// As visibleText, but a line feed stays a line break: for messages of several lines.
std::u16string visibleLines(std::u16string_view text);

} // namespace basics

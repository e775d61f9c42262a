#pragma once

#include <string_view>

namespace basics {

// Whether text is UTF-8 as the strictest readers take it: every character in its shortest form, no
// surrogate halves, nothing beyond U+10FFFF. A name that is not passes through such a reader only
// changed (each bad byte becomes U+FFFD), so it cannot be handed on by that name.
bool isUtf8(std::string_view text);

} // namespace basics

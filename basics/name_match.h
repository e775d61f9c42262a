#pragma once

#include <string>
#include <string_view>

namespace basics {

// Name comparisons as Windows makes them: ASCII letters regardless of case, other bytes exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// ASCII letters in lower case, other bytes as they are: names equalsIgnoringCase finds equal fold
// to one key.
std::string foldedCase(std::string_view name);
bool hasWildcards(std::string_view name);
// "*" matches any run of characters (also none), "?" exactly one.
bool matchesPattern(std::string_view name, std::string_view pattern);
// Hidden files are dot-files.
bool isHiddenName(std::string_view name);

} // namespace basics

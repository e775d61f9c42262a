#pragma once

#include <string_view>

namespace basics {

// Name comparisons as Windows makes them: ASCII letters regardless of case, other bytes exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool hasWildcards(std::string_view name);
// "*" matches any run of characters (also none), "?" exactly one.
bool matchesPattern(std::string_view name, std::string_view pattern);
// Hidden files are dot-files.
bool isHiddenName(std::string_view name);

} // namespace basics

#pragma once

#include <string>
#include <string_view>

namespace databank {

// Texts of the databank format. "Blank" is the space character only: trimming leaves tabs alone.
std::string trimBlanks(std::string_view text);
// The same as a view into text; an empty result still points into text.
std::string_view blanksTrimmed(std::string_view text);
// The upper case of an ASCII letter; every other byte stays.
char upperAscii(char c);
// Upper case of the ASCII letters; every other byte stays (the code page's other letters are left
// as they are, which keeps multi-byte texts intact).
std::string upperCase(std::string_view text);
// Equal after both are upper-cased.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Equal after both are trimmed and upper-cased: the rule by which keys match.
bool sameKey(std::string_view a, std::string_view b);

} // namespace databank

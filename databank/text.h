#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "basics/name_match.h"

namespace databank {

// Texts of the databank format. "Blank" is the space character only: trimming leaves tabs alone.
std::string trimBlanks(std::string_view text);
// The same as a view into text; an empty result still points into text.
std::string_view blanksTrimmed(std::string_view text);
// The upper case of an ASCII letter; every other byte stays. Inline: sorts and key scans call it
// for every byte they compare.
constexpr char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// Upper case of the ASCII letters; every other byte stays (the code page's other letters are left
// as they are, which keeps multi-byte texts intact).
std::string upperCase(std::string_view text);
// Equal regardless of the case of ASCII letters, the rule by which file names compare too.
using basics::equalsIgnoringCase;
// Equal after both are trimmed and upper-cased: the rule by which keys match.
bool sameKey(std::string_view a, std::string_view b);

// One entry of a databank; both texts are empty when no entry was found.
struct LineEntry
{
    std::string Key;
    std::string Value;

    friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

// Lines made as they are written, for contents too large to be held whole beside what they are made
// from: a LineSource hands each line, without its end, to the LineSink it is given.
using LineSink = std::function<void(std::string_view line)>;
using LineSource = std::function<void(const LineSink& put)>;

} // namespace databank

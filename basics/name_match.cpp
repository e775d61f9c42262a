/*
 * Compares, folds and wildcard-matches names, all through foldCase. It lowers only the ASCII
 * letters A to Z, so every other byte, UTF-8 sequences included, compares exactly.
 */
#include "basics/name_match.h"

#include <cstddef>

namespace basics {

namespace {

char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

std::string foldedCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = foldCase(c);
    return folded;
}

bool hasWildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    // Greedy matching with one backtrack point: the last "*" seen absorbs one more character each time
    // the rest fails, which keeps the work linear in practice and never recurses.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "abc" matches "abc*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool isHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

} // namespace basics

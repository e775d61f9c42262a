#pragma once

#include <string>

namespace testsupport {

// What a log bounded to two lines holds after lines "1", "2", ... were written in turn: the lines
// (by number) in the log and in its one older file ("-": none).
struct RollOverCase
{
    const char* what;
    int lines;
    const char* current;
    const char* older;
};

inline constexpr RollOverCase TwoLineLogCases[] = {
    {"within the bound", 2, "12", "-"},
    {"one past", 3, "3", "12"},
    {"twice over: only one older file", 5, "5", "34"},
};

// The text of the lines numbered by the digits of numbers, each as line(digit) writes it.
template <typename Line> std::string numberedLines(const std::string& numbers, Line line)
{
    std::string text;
    for (char number : numbers)
        text += line(number);
    return text;
}

} // namespace testsupport

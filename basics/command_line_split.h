#pragma once

#include <string>
#include <vector>

namespace basics {

// The words of a command line by the rules of Windows. Words are parted by blanks and tabs. The
// first word, the program, is read plainly: double quotes group and are dropped. In the words after
// it double quotes group too, and two of them inside a quoted part stand for one; backslashes are
// ordinary characters except right before a double quote, where each pair gives one backslash and
// one left over makes the quote an ordinary character. A quote left open runs to the end of the
// line. Blanks before the program are passed over.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace basics

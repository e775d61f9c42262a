#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basics/command_line_split.h"

using basics::splitCommandLine;

namespace {

struct SplitCase
{
    const char* commandLine;
    std::vector<std::string> words;
};

// Split as a program written for Windows finds its command line split by its C runtime.
TEST(SplitCommandLine, ByTheRulesOfWindows)
{
    const std::vector<SplitCase> cases = {
        {"C:\\MOX\\DRLS.EXE C:\\x", {"C:\\MOX\\DRLS.EXE", "C:\\x"}},
        {"/bin/echo C:\\MOX\\x", {"/bin/echo", "C:\\MOX\\x"}},
        {"a b  c", {"a", "b", "c"}},
        {"  \ta\t", {"a"}},
        {"", {}},
        {" \t ", {}},
        {"\"C:\\Program Files\\Lister\\drls.exe\" --node \"a b\" C:\\x",
         {"C:\\Program Files\\Lister\\drls.exe", "--node", "a b", "C:\\x"}},
        // Backslashes are ordinary characters, except right before a double quote.
        {"p a\\\\b \\\\server\\share\\ c\\", {"p", "a\\\\b", "\\\\server\\share\\", "c\\"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p \"a b\\\\\\\\\"", {"p", "a b\\\\"}},
        // Quotes group words, within a word too; two of them inside quotes stand for one.
        {"p a\"b c\"d e", {"p", "ab cd", "e"}},
        {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"unclosed rest  of line", {"p", "unclosed rest  of line"}},
        // Single quotes and the shell's characters are ordinary.
        {"p 'a b' $(x) `y` ; |", {"p", "'a", "b'", "$(x)", "`y`", ";", "|"}},
        {"p a\nb", {"p", "a\nb"}},
        // The program's name is read plainly: quotes group, backslashes are never special.
        {"\"C:\\tools\\\" x", {"C:\\tools\\", "x"}},
        {"C:\\a\" b\"\\p.exe y", {"C:\\a b\\p.exe", "y"}},
        {"\"C:\\a b\\p\"x.exe y", {"C:\\a b\\px.exe", "y"}},
        {"\"\" x", {"", "x"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(splitCommandLine(c.commandLine), c.words) << c.commandLine;
}

} // namespace

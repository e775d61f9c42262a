/*
 * Splits a command line into words in two stages. splitCommandLine skips blanks, reads the program
 * word with programWord, then skips blanks before each further word and reads it with
 * argumentWord. Both readers move the shared index, so each starts where the last one stopped.
 */
#include "basics/command_line_split.h"

namespace basics {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program's word from at on; leaves at after it.
std::string programWord(const std::string& line, std::size_t& at)
{
    std::string word;
    bool quoted = false;
    for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else
            word += line[at];
    }
    return word;
}

// An argument's word from at on; leaves at after it.
std::string argumentWord(const std::string& line, std::size_t& at)
{
    std::string word;
    bool quoted = false;
    while (at < line.size()) {
        std::size_t backslashes = 0;
        // The backslash run is counted first because only the character after it decides what it
        // means. Three backslashes then a quote give one backslash and a literal quote. Two give
        // one backslash and toggle quoting.
        for (; at < line.size() && line[at] == '\\'; ++at)
            ++backslashes;
        if (at < line.size() && line[at] == '"') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                word += '"';
                ++at;
            } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                word += '"';
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
            continue;
        }
        word.append(backslashes, '\\');
        if (at == line.size() || (!quoted && isBlank(line[at])))
            break;
        word += line[at++];
    }
    return word;
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    // A line that is empty or only blanks gives no words at all, not an empty program word.
    std::size_t at = commandLine.find_first_not_of(" \t");
    if (at == std::string::npos)
        return words;
    words.push_back(programWord(commandLine, at));
    while ((at = commandLine.find_first_not_of(" \t", at)) != std::string::npos)
        words.push_back(argumentWord(commandLine, at));
    return words;
}

} // namespace basics

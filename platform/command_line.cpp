/*
 * Splits a command line into words as a shell quotes them, with no expansion. Blanks separate
 * words. Single quotes keep everything literally. Inside double quotes, a backslash still takes
 * the next character as it stands.
 */
#include "platform/failure.h"
#include "platform/process_starter.h"

namespace platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    // Set by an opening quote too, so '' or "" yields an empty word.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < commandLine.size()) {
            word += commandLine[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An example: say "a b"c gives say and a bc, while say "a fails here.
    if (quote != 0)
        throw Failure(FailureKind::InvalidArgument, "Unbalanced quote in the command line: " + commandLine);
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace platform

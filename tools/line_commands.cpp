/*
 * Carries out the subcommands that count a databank's lines and print one line's entry. The line
 * number is parsed from the command-line text before the library is asked.
 */
#include <charconv>
#include <cstdint>

#include "platform/failure.h"
#include "tools/command.h"

namespace tools {

namespace {

std::int32_t lineNumber(const std::string& text)
{
    std::int32_t number = 0;
    // The whole text must be a decimal int32, with no leading "+" or spaces. So "7x", "" or an
    // out-of-range number throw InvalidArgument.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw platform::Failure(platform::FailureKind::InvalidArgument, "not a line number: " + text);
    return number;
}

} // namespace

void linesCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.out << context.data.CountLines(arguments[0]) << '\n';
}

void lineCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    const databank::LineEntry entry = context.data.QueryByLineNumber(arguments[0], lineNumber(arguments[1]));
    // A default LineEntry means that line holds no entry, so nothing is printed.
    if (entry != databank::LineEntry{})
        context.out << entry.Key << '=' << entry.Value << '\n';
}

} // namespace tools

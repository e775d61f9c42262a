/*
 * Holds the tool's table of subcommands and the functions that carry them out. Each function is a
 * thin call into databank::Data, and arguments[0] is always the databank's name already resolved
 * to the library's form. runTool finds a command here by name, checks that the number of arguments
 * matches the words of its arguments text, and checks that the databank's place suits its NameUse;
 * only then does it call run, so no function here checks how many arguments it got. Results go to
 * context.out, and failures leave as exceptions.
 */
#include <charconv>
#include <cstdint>

#include "platform/failure.h"
#include "tools/command.h"

namespace tools {

namespace {

// --- Entries ------------------------------------------------------------------------------------

void getCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    // arguments[0] is NAME and arguments[1] is KEY. The newline is written whatever Query gives,
    // which is how a missing KEY prints an empty line.
    context.out << context.data.Query(arguments[0], arguments[1]) << '\n';
}

void setCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    // NAME, KEY and VALUE come in the order of the table's "NAME KEY VALUE". Nothing is printed
    // when the call returns.
    context.data.Set(arguments[0], arguments[1], arguments[2]);
}

void removeCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.RemoveEntry(arguments[0], arguments[1]);
}

void dumpCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    // An empty databank prints nothing at all, not even a newline.
    for (const auto& entry : context.data.Entries(arguments[0]))
        context.out << entry.Key << '=' << entry.Value << '\n';
}

// --- Serial entries -----------------------------------------------------------------------------

void serialCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    // The newline follows the number even when no entry holds VALUE.
    context.out << context.data.SerialOf(arguments[0], arguments[1], arguments[2]) << '\n';
}

void nextCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.out << context.data.NextFreeSerial(arguments[0], arguments[1]) << '\n';
}

void appendCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.AppendSerial(arguments[0], arguments[1], arguments[2]);
}

void removeSerialCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.RemoveSerial(arguments[0], arguments[1], arguments[2]);
}

void removeAllCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.RemoveAllSerials(arguments[0], arguments[1]);
}

// --- Lines --------------------------------------------------------------------------------------

// The library reads a line outside the file as one holding nothing; a number that can name no line
// is the caller's mistake, and is refused.
std::int32_t lineNumber(const std::string& text)
{
    // std::from_chars must take the whole text as a decimal int32. "12" gives 12, while "", "12a",
    // " 5", "+3" or "99999999999" (out of range) are each refused with InvalidArgument.
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "not a line number: \"" + text + "\"");
    // Zero and negative numbers parse but name no line, since lines count from 1. So "0" and "-4"
    // are refused here instead of reaching the library.
    if (number < 1)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "line numbers start at 1, not " + text);
    return number;
}

void linesCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.out << context.data.CountLines(arguments[0]) << '\n';
}

void lineCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    const databank::LineEntry entry = context.data.QueryByLineNumber(arguments[0], lineNumber(arguments[1]));
    // A default LineEntry is what comes back for a line holding no entry, including a line past
    // the file's end. In that case nothing is printed, not even a newline.
    if (entry != databank::LineEntry{})
        context.out << entry.Key << '=' << entry.Value << '\n';
}

// --- Whole databanks ----------------------------------------------------------------------------

void createCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.CreateDatabank(arguments[0]);
}

void deleteCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.DeleteDatabank(arguments[0]);
}

} // namespace

const std::vector<Command>& commands()
{
    // The table is built once, on the first call, and handed out by reference, so the Command
    // pointer that runTool keeps stays valid. Each arguments text is both shown in the usage text
    // and split into words to count the arguments. Its first word must be NAME, because runTool
    // replaces the first argument with the converted name. use decides what placeProblem checks
    // before run is called.
    static const std::vector<Command> table = {
        {"get", "NAME KEY", NameUse::Reads,
         "print the value of KEY and a newline (an empty line when KEY is missing)", getCommand},
        {"set", "NAME KEY VALUE", NameUse::Writes, "write KEY with VALUE; an empty VALUE removes KEY",
         setCommand},
        {"remove", "NAME KEY", NameUse::Removes, "remove every entry of KEY", removeCommand},
        {"dump", "NAME", NameUse::Reads, "print every entry as key=value, one a line, in file order",
         dumpCommand},
        {"serial", "NAME PREFIX VALUE", NameUse::Reads,
         "print the number of the PREFIX entry holding VALUE (0 when none)", serialCommand},
        {"next", "NAME PREFIX", NameUse::Reads, "print the first free number of the PREFIX list",
         nextCommand},
        {"append", "NAME PREFIX VALUE", NameUse::Writes,
         "write VALUE under the first free number of the PREFIX list", appendCommand},
        {"remove-serial", "NAME PREFIX VALUE", NameUse::Removes,
         "remove the PREFIX entry holding VALUE; the last one takes its place", removeSerialCommand},
        {"remove-all", "NAME PREFIX", NameUse::Removes, "remove every entry whose key contains PREFIX",
         removeAllCommand},
        {"lines", "NAME", NameUse::Reads, "print the number of lines", linesCommand},
        {"line", "NAME N", NameUse::Reads,
         "print the entry on line N (from 1) as key=value (nothing when it holds none)", lineCommand},
        {"create", "NAME", NameUse::Writes, "create the databank, or mark an existing one as existing",
         createCommand},
        {"delete", "NAME", NameUse::Removes,
         "delete the databank (only mark it when its \"Unreal delete\" is YES)", deleteCommand},
    };
    // The names are unique, so runTool's search matches at most one entry.
    return table;
}

} // namespace tools

/*
 * Carries out the subcommands on the numbered entries of a PREFIX list: finding the number holding
 * a value, the first free number, appending, removing one entry and removing all. Queries print a
 * number and a newline, and changes print nothing.
 */
#include "tools/command.h"

namespace tools {

void serialCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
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
    // The table's description says the last entry of the list takes the removed one's place.
    context.data.RemoveSerial(arguments[0], arguments[1], arguments[2]);
}

void removeAllCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.RemoveAllSerials(arguments[0], arguments[1]);
}

} // namespace tools

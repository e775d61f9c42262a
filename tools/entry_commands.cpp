/*
 * Carries out the subcommands that read, write or remove one key's entries, or print all of them.
 * Each passes NAME and the following arguments unchanged to databank::Data.
 */
#include "tools/command.h"

namespace tools {

void getCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    // The newline is written even when the value is empty.
    context.out << context.data.Query(arguments[0], arguments[1]) << '\n';
}

void setCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.Set(arguments[0], arguments[1], arguments[2]);
}

void removeCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.RemoveEntry(arguments[0], arguments[1]);
}

void dumpCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    for (const auto& entry : context.data.Entries(arguments[0]))
        context.out << entry.Key << '=' << entry.Value << '\n';
}

} // namespace tools

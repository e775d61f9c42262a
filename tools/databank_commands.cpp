/*
 * Carries out the create and delete subcommands by passing NAME straight to the library.
 */
#include "tools/command.h"

namespace tools {

void createCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.CreateDatabank(arguments[0]);
}

void deleteCommand(CommandContext& context, const std::vector<std::string>& arguments)
{
    context.data.DeleteDatabank(arguments[0]);
}

} // namespace tools

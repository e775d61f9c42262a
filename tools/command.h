#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "databank/data.h"

namespace tools {

// What a subcommand works with: the databank library and the output for its results. A failing
// step throws platform::Failure, which the tool reports on standard error.
struct CommandContext
{
    databank::Data& data;
    std::ostream& out;
};

// The arguments after the subcommand's name, as many as the table says; databank names among
// them are already in the form the library takes.
using CommandFunction = void (*)(CommandContext& context, const std::vector<std::string>& arguments);

struct Command
{
    const char* name;
    // The arguments as the usage text shows them; each word in capitals is one argument, and
    // "NAME" marks a databank name (given a host path, the tool turns it into its Windows form).
    const char* arguments;
    const char* description;
    CommandFunction run;
};

// Every subcommand of the tool, in the order the usage text lists them.
const std::vector<Command>& commands();

} // namespace tools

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

// The arguments after the subcommand's name, as many as the table says; the databank's name, the
// first, is already in the form the library takes.
using CommandFunction = void (*)(CommandContext& context, const std::vector<std::string>& arguments);

// What a subcommand needs of the databank it names; the tool looks before the subcommand runs,
// since the library reads a databank that is missing (or a folder) as one holding nothing.
enum class NameUse {
    Reads,   // the databank must exist
    Writes,  // it may be missing, but its folder must exist
    Removes, // a missing databank holds nothing to remove, which is no failure
};

struct Command
{
    const char* name;
    // The arguments as the usage text shows them; each word in capitals is one argument. The first
    // is always "NAME", the databank's name (given a host path, the tool turns it into its Windows
    // form); every failure is told after it.
    const char* arguments;
    NameUse use;
    const char* description;
    CommandFunction run;
};

// Every subcommand of the tool, in the order the usage text lists them.
const std::vector<Command>& commands();

} // namespace tools

/*
 * Parses the databank tool's command line and runs one subcommand. Options come first, then the
 * command's name, which is looked up in commands(), then exactly as many arguments as the
 * command's arguments text has words. The first argument, the databank's name, is turned from a
 * host path into the library's Windows form, resolved by Data, and checked by placeProblem against
 * the command's NameUse before the command runs. Wrong usage prints the usage text on err; any
 * other failure prints one line naming the databank as the user typed it.
 */
#include "tools/run_tool.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "tools/command.h"
#include "tools/place_check.h"

namespace tools {

namespace {

constexpr int Success = 0;
constexpr int Failed = 1;
constexpr int WrongUsage = 2;

// The text is split on whitespace, so "NAME PREFIX VALUE" gives three words. runTool compares that
// count with the number of arguments given.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

std::string synopsisOf(const Command& command)
{
    return std::string(command.name) + " " + command.arguments;
}

// One row of the usage text's tables: left padded to width, then text.
std::string row(const std::string& left, std::size_t width, const std::string& text)
{
    // width must be at least left.size(), since the unsigned difference would otherwise wrap.
    // usageText ensures this by making width the longest synopsis plus 2.
    return "  " + left + std::string(width - left.size(), ' ') + text + "\n";
}

std::string usageText()
{
    // "get NAME KEY" is 12 characters and asks for 14, which leaves at least two spaces before its
    // description. The longest synopsis sets the column for every row, the option rows included.
    std::size_t width = 0;
    for (const auto& command : commands())
        width = std::max(width, synopsisOf(command).size() + 2);

    std::ostringstream usage;
    usage << "Usage: databank [--trace] COMMAND ARGUMENTS...\n"
          << "       databank --help | --version\n"
          << "\n"
          << "Reads and writes databanks, the key=value files of MOXDESK.\n"
          << "\n"
          << "Commands:\n";
    for (const auto& command : commands())
        usage << row(synopsisOf(command), width, command.description);
    usage << "\n"
          << "Options:\n"
          << row("--trace", width, "trace every databank access to Database_IO.log in the program's")
          << row("", width, "directory (where that takes no file, in the user's state directory),")
          << row("", width, "keeping the former log as .x") << row("--help", width, "show this text")
          << row("--version", width, "show the version") << "\n"
          << "NAME is a databank name as MOXDESK takes it (for example C:\\FileLoc), or a host path\n"
          << "beginning with /, ./ or ../. Drives come from the prefix $MOXDESK_PREFIX (default\n"
          << "~/.moxdesk), as for MOXDESK. The commands that read need the databank to exist; those\n"
          << "that write need its folder; removing from a databank that does not exist changes nothing.\n"
          << "\n"
          << "Exit status: 0 on success, 1 on failure (the databank's name and the cause on standard\n"
          << "error), 2 on wrong usage (the usage text on standard error).\n";
    return usage.str();
}

int wrongUsage(std::ostream& err, const std::string& problem)
{
    // The problem comes first, then a blank line, then the whole usage text, all on err.
    err << "databank: " << problem << "\n\n" << usageText();
    return WrongUsage;
}

bool isHostPath(const std::string& text)
{
    // Only these three beginnings count as host paths. "C:\FileLoc" or "dir/x" stay databank names
    // exactly as typed.
    return text.starts_with("/") || text.starts_with("./") || text.starts_with("../");
}

// A host path is turned into the Windows form the library takes; anything else is a databank name.
// A host path ending with "/" names a folder, and its Windows form keeps saying so with a "\".
std::string databankName(const std::string& text, platform::DriveMap& drives)
{
    if (!isHostPath(text))
        return text;
    // A path from the root goes through drives.toWindows, and one starting with ./ or ../ goes
    // through drives.absolute.
    std::string name = text.starts_with("/") ? drives.toWindows(text) : drives.absolute(text);
    // The trailing "/" is kept as a "\" so the converted name still names a folder, which
    // placeProblem then reports instead of treating it as a file.
    if (text.ends_with("/") && !name.ends_with("\\"))
        name += "\\";
    return name;
}

// Every failure is told after the name of the databank it concerns, as the user gave it.
int failed(std::ostream& err, const std::string& databank, const std::string& problem)
{
    // For example: "databank: ./x.dat: does not exist".
    err << "databank: " << databank << ": " << problem << "\n";
    return Failed;
}

// A trace serves the user's look at what happened; one that cannot start keeps no command from
// running.
void startTrace(databank::Data& data, std::ostream& err)
{
    try {
        // If the trace fails to start, one line goes to err and the command still runs with its
        // usual exit status.
        data.StartTrace(true);
    } catch (const std::exception& failure) {
        err << "databank: no trace: " << failure.what() << "\n";
    }
}

} // namespace

int runTool(const std::vector<std::string>& arguments, platform::Services services, std::ostream& out,
            std::ostream& err)
{
    bool trace = false;
    std::size_t next = 0;
    // Options are read only before the command name. --help or --version return at once, even
    // after --trace, and a repeated --trace changes nothing. "--bogus --help" is wrong usage
    // because the loop stops at the first unknown option.
    for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
        if (arguments[next] == "--help") {
            out << usageText();
            return Success;
        }
        if (arguments[next] == "--version") {
            out << "databank " << MOXDESK_VERSION << "\n";
            return Success;
        }
        if (arguments[next] != "--trace")
            return wrongUsage(err, "unknown option " + arguments[next]);
        trace = true;
    }
    // Options alone, or no arguments at all, are wrong usage.
    if (next == arguments.size())
        return wrongUsage(err, "no command given");

    const std::string& name = arguments[next++];
    const Command* command = nullptr;
    for (const auto& candidate : commands())
        if (name == candidate.name)
            command = &candidate;
    if (command == nullptr)
        return wrongUsage(err, "unknown command " + name);
    const auto parameters = words(command->arguments);
    // Everything after the command name is an argument, even words that begin with "--".
    std::vector<std::string> given(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    // The counts must match exactly: "get" given only NAME reports "get takes NAME KEY" and exits
    // 2. Every arguments text has at least NAME, so given has a first element below.
    if (given.size() != parameters.size())
        return wrongUsage(err, name + " takes " + command->arguments);

    // Every subcommand names one databank, first.
    const std::string typed = given.front();
    try {
        // The conversion happens inside the try, so a drive-mapping failure is told after the
        // typed name with status 1.
        given.front() = databankName(typed, services.drives);
        databank::Data data(services);
        if (trace)
            startTrace(data, err);
        // placeProblem gets the typed name and whether it was a host path, so its messages can
        // name the folder in the user's own form.
        const NamedDatabank databank{typed, data.ResolvePath(given.front()), isHostPath(typed)};
        // The library would read a missing databank or a folder as one holding nothing, so the
        // place is checked first and the command does not run when there is a problem.
        if (const auto problem = placeProblem(services.files, databank, command->use))
            return failed(err, typed, *problem);
        CommandContext context{data, out};
        command->run(context, given);
        // Everything printed is flushed before success is reported.
        out.flush();
        return Success;
    } catch (const std::exception& failure) {
        // Any std::exception from converting, resolving, checking or running becomes one err line
        // after the typed name, with status 1.
        return failed(err, typed, failure.what());
    }
}

} // namespace tools

#include "tools/run_tool.h"

#include <exception>
#include <sstream>

#include "tools/command.h"

namespace tools {

namespace {

constexpr int Success = 0;
constexpr int Failed = 1;
constexpr int WrongUsage = 2;

std::vector<std::string> words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

std::string usageText()
{
    std::ostringstream usage;
    usage << "Usage: databank [--trace] COMMAND ARGUMENTS...\n"
          << "       databank --help\n"
          << "\n"
          << "Reads and writes databanks, the key=value files of MOXDESK.\n"
          << "\n"
          << "Commands:\n";
    for (const auto& command : commands()) {
        const std::string synopsis = std::string(command.name) + " " + command.arguments;
        usage << "  " << synopsis << std::string(synopsis.size() < 26 ? 26 - synopsis.size() : 1, ' ')
              << command.description << "\n";
    }
    usage << "\n"
          << "Options:\n"
          << "  --trace                   trace every databank access to Database_IO.log in the\n"
          << "                            program's directory, keeping the former log as .x\n"
          << "  --help                    show this text\n"
          << "\n"
          << "NAME is a databank name as MOXDESK takes it (for example C:\\FileLoc), or a host path\n"
          << "beginning with /, ./ or ../. Drives come from the prefix $MOXDESK_PREFIX (default\n"
          << "~/.moxdesk), as for MOXDESK.\n"
          << "\n"
          << "Exit status: 0 on success, 1 on failure, 2 on wrong usage.\n";
    return usage.str();
}

int wrongUsage(std::ostream& err, const std::string& problem)
{
    err << "databank: " << problem << "\n\n" << usageText();
    return WrongUsage;
}

// A host path is turned into the Windows form the library takes; anything else is a databank name.
std::string databankName(const std::string& text, platform::DriveMap& drives)
{
    if (text.starts_with("/"))
        return drives.toWindows(text);
    if (text.starts_with("./") || text.starts_with("../"))
        return drives.absolute(text);
    return text;
}

} // namespace

int runTool(const std::vector<std::string>& arguments, platform::Services services, std::ostream& out,
            std::ostream& err)
{
    bool trace = false;
    std::size_t next = 0;
    for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
        if (arguments[next] == "--help") {
            out << usageText();
            return Success;
        }
        if (arguments[next] != "--trace")
            return wrongUsage(err, "unknown option " + arguments[next]);
        trace = true;
    }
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
    std::vector<std::string> given(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    if (given.size() != parameters.size())
        return wrongUsage(err, name + " takes " + command->arguments);

    try {
        for (std::size_t i = 0; i < given.size(); ++i)
            if (parameters[i] == "NAME")
                given[i] = databankName(given[i], services.drives);
        databank::Data data(services);
        if (trace)
            data.StartTrace(true);
        CommandContext context{data, out};
        command->run(context, given);
        out.flush();
        return Success;
    } catch (const std::exception& failure) {
        err << "databank: " << failure.what() << "\n";
        return Failed;
    }
}

} // namespace tools

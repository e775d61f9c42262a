/*
 * Builds the questions asked about folders: it checks a new folder's name, asks for that name
 * through Dialogs, and writes the delete confirmation from the paths, the node and what the
 * folders hold.
 */
#include "window/folder_questions.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "window/dialogs.h"

namespace window {

namespace {

// Characters no name may hold on a Windows drive, nor in a request's path.
constexpr std::string_view ForbiddenInNames = "\\/:*?\"<>|";
// The most paths a delete question names before it says how many more there are.
constexpr std::size_t PathsNamed = 10;

std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What folders of the entries hold, when one of all entries is the folder alone, one among others, or
// several.
std::string contentsLine(std::size_t entries, std::size_t folders,
                         const std::optional<FolderContents>& contents)
{
    // Traced: one folder alone gives "it", a folder among files gives "the folder", and two or
    // more folders give "the folders" with "hold".
    const std::string subject = folders > 1 ? "the folders" : entries == 1 ? "it" : "the folder";
    const std::string holds = folders > 1 ? " hold" : " holds";
    if (!contents)
        return "What " + subject + holds + " cannot be told here.";
    std::string line = subject + holds + " " + counted(contents->files, "file", "files") + " and " +
                       counted(contents->folders, "folder", "folders") + ".";
    // Capitalises the subject, so "it holds" becomes "It holds"; the line for unknown contents
    // already begins with "What".
    line.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(line.front())));
    return line;
}

} // namespace

bool amongNames(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& other) { return basics::equalsIgnoringCase(other, name); });
}

std::string newFolderNameProblem(const std::string& name, const NameTaken& taken)
{
    // The checks run in order, so taken is only called for a name that is not empty and has no
    // forbidden character.
    if (name.empty())
        return "A folder needs a name.";
    if (name.find_first_of(ForbiddenInNames) != std::string::npos)
        return "A folder's name may not hold any of \\ / : * ? \" < > |.";
    if (taken(name))
        return "\"" + name + "\" exists already here.";
    return "";
}

std::optional<std::string> askNewFolderName(Dialogs& dialogs, const NameTaken& taken)
{
    const std::optional<std::string> name = dialogs.askText("Name of the new folder:", "New folder");
    if (!name)
        return std::nullopt;
    const std::string problem = newFolderNameProblem(*name, taken);
    if (problem.empty())
        return name;
    // After the refusal is shown the result is nullopt, so callers cannot tell it from a cancel.
    dialogs.show(problem, style::Ok + style::Information, "New folder");
    return std::nullopt;
}

bool confirmedDelete(Dialogs& dialogs, const std::string& folder, const SourceEntries& sources,
                     const std::optional<std::string>& node, const std::optional<FolderContents>& contents)
{
    const auto folders = static_cast<std::size_t>(
        std::count_if(sources.begin(), sources.end(), [](const SourceEntry& s) { return s.folder; }));
    std::string question;
    if (sources.size() == 1)
        question = folders == 1 ? "Are you sure you want to delete this folder and everything in it??"
                                : "Are you sure you want to delete this file??";
    else
        question = "Are you sure you want to delete these " + std::to_string(sources.size()) + " entries??";
    std::string text = question;
    const std::vector<std::string> paths = pathsIn(folder, sources);
    // Traced: 13 sources name the first 10 paths and end with "and 3 more".
    for (std::size_t n = 0; n < paths.size() && n < PathsNamed; ++n)
        text += "\r\n" + paths[n] + (node ? " on " + *node : "");
    if (paths.size() > PathsNamed)
        text += "\r\nand " + std::to_string(paths.size() - PathsNamed) + " more";
    if (folders > 0)
        text += "\r\n" + contentsLine(sources.size(), folders, contents);
    // DefaultButton2 makes No the default, so Enter answers No.
    return dialogs.show(text, style::YesNo + style::Stop + style::DefaultButton2, "Are you sure?") ==
           button::Yes;
}

} // namespace window

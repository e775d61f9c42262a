#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class Action { CallDirectory, Copy, Rename, Delete, Compare };

// One request file, read.
struct Request
{
    std::string number; // the file's name in the input directory
    Action action = Action::CallDirectory;
    std::string actionName; // as "moxAction" spells it in MOXDESK's terms
    std::string returnFile;
    std::optional<std::string> fromName, fromPath, toName, toPath;
    std::vector<std::pair<std::string, std::string>> entries; // every key and value, in file order
};

// What the lines of a request file amount to.
struct ParsedRequest
{
    enum class State { Incomplete, Unparsable, Complete };
    State state = State::Incomplete;
    std::string reason; // why it is unparsable
    Request request;
};

// Reads a request file's lines. A request is complete once its "moxAction" entry is there (MOXDESK
// writes it last); until then it is incomplete, whatever its lines hold, since its writer may be
// in the middle of a line. A complete request is unparsable when a line is no entry, a key is
// unknown or given twice, the action is unknown, or no "ReturnFile" says where to answer. Keys
// match regardless of case and blanks; an entry with an empty value counts as absent.
ParsedRequest parseRequest(const std::string& number, const std::vector<std::string>& lines);

} // namespace engine

/*
 * Turns the key=value lines of one request file into a ParsedRequest. hasAction first decides
 * whether the file is complete at all. Only then is each line checked in order, and the first
 * fault ends the parse as unparsable. The entries, the known fields, ReturnFile and the action are
 * collected along the way. The action text is then looked up in the Actions table, ignoring case.
 */
#include "engine/request.h"

#include <array>

#include "databank/data.h"
#include "databank/text.h"

namespace engine {

namespace {

// The spellings moxAction may take, matched ignoring case; each maps to one Action, and the
// table's spelling, not the file's, becomes actionName.
constexpr std::array<std::pair<const char*, Action>, 5> Actions{{{"Call_Directory", Action::CallDirectory},
                                                                 {"Copy", Action::Copy},
                                                                 {"Rename", Action::Rename},
                                                                 {"Delete", Action::Delete},
                                                                 {"Compare", Action::Compare}}};

// Builds a result that carries only a state and a reason; its request stays as default-made.
ParsedRequest unparsable(std::string reason)
{
    ParsedRequest parsed;
    parsed.state = ParsedRequest::State::Unparsable;
    parsed.reason = std::move(reason);
    return parsed;
}

// The completeness test: one line is enough when it has an '=', its key matches moxAction by
// sameKey and its value is not empty, so "moxAction=" alone still leaves the file incomplete.
bool hasAction(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (line.find('=') != std::string::npos &&
            databank::sameKey(databank::Data::KeyOfLine(line), "moxAction") &&
            !databank::Data::ValueOfLine(line).empty())
            return true;
    }
    return false;
}

// The request field that key names, or nullptr for a key no request has.
std::optional<std::string>* fieldOf(Request& request, const std::string& key)
{
    if (databank::sameKey(key, "FromName"))
        return &request.fromName;
    if (databank::sameKey(key, "FromPath"))
        return &request.fromPath;
    if (databank::sameKey(key, "ToName"))
        return &request.toName;
    if (databank::sameKey(key, "ToPath"))
        return &request.toPath;
    return nullptr;
}

} // namespace

ParsedRequest parseRequest(const std::string& number, const std::vector<std::string>& lines)
{
    // A default ParsedRequest has state Incomplete, so a file still being written yields nothing
    // else.
    if (!hasAction(lines))
        return {};
    ParsedRequest parsed;
    Request& request = parsed.request;
    request.number = number;
    // Keys already met, compared by sameKey, so two spellings of one key count as a duplicate.
    std::vector<std::string> seen;
    std::optional<std::string> returnFile, action;
    for (const std::string& line : lines) {
        if (databank::trimBlanks(line).empty())
            continue;
        // A nonblank line without '=' or with an empty key ends the parse; the whole line is
        // quoted in the reason.
        if (line.find('=') == std::string::npos || databank::Data::KeyOfLine(line).empty())
            return unparsable("the line \"" + line + "\" is no key=value entry");
        const std::string key = databank::Data::KeyOfLine(line);
        const std::string value = databank::Data::ValueOfLine(line);
        for (const std::string& earlier : seen) {
            if (databank::sameKey(earlier, key))
                return unparsable("the key " + key + " is given twice");
        }
        seen.push_back(key);
        // Every entry is kept in file order, even one with an empty value.
        request.entries.emplace_back(key, value);
        std::optional<std::string>* field = fieldOf(request, key);
        // ReturnFile and moxAction are no Request fields: they go into locals and are checked
        // after the loop.
        if (databank::sameKey(key, "ReturnFile"))
            field = &returnFile;
        else if (databank::sameKey(key, "moxAction"))
            field = &action;
        if (field == nullptr)
            return unparsable("the key " + key + " is no request key");
        // An empty value leaves its field unset, as if the key were absent; for ReturnFile that
        // makes the request unparsable below.
        if (!value.empty())
            *field = value;
    }
    // action holds a value here: hasAction found a moxAction line with a value, and a second
    // moxAction would have ended the loop as a duplicate. The table's names differ even ignoring
    // case, so at most one matches.
    for (const auto& [name, kind] : Actions) {
        if (databank::equalsIgnoringCase(*action, name)) {
            request.action = kind;
            request.actionName = name;
        }
    }
    if (request.actionName.empty())
        return unparsable("the action " + *action + " is unknown");
    if (!returnFile)
        return unparsable("it names no ReturnFile to answer into");
    request.returnFile = *returnFile;
    parsed.state = ParsedRequest::State::Complete;
    return parsed;
}

} // namespace engine

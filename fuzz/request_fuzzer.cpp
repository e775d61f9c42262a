// The engine's reading of a request file against its rules: random bytes as a request file, read
// with ReadLines and parsed. Complete once a "moxAction" entry with a value is there; then
// unparsable for a line that is no entry, an unknown or repeated key, an unknown action, no
// "ReturnFile", an "Overwrite" other than "No", "Yes", "Skip" and "Older", or further paths
// ("FromPath2", ... for Copy and Move, "ToPath2", ... for Delete) out of their action, out of their
// order, empty or without their first one, a "Recursive", "Contents" or "EmptyFolders" other than
// "Yes" and "No", or a sync's
// rows ("CopyRight1", "CopyLeft1", "DeleteRight1", "DeleteLeft1", ...) out of a Sync_Folders, not
// counted up from 1, or naming a path that is empty, has a name over 1,024 bytes, or holds an empty, "." or
// ".." component or a ":", "*", "?", "/" or control character; else every field as its entry gives it. Every
// value is also read as a node path, which must stay on its drive and read back the same.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/node_path.h"
#include "engine/request_failure.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_site.h"
#include "fuzz/support/reference_lines.h"
#include "protocol/request.h"

using namespace fuzzsupport;

namespace {

using State = protocol::ParsedRequest::State;

// The keys a request may carry besides the numbered paths and rows; keysMatch compares them with
// the file's keys trimmed and in any letter case, and fields stores each value under the spelling
// used here.
const char* const RequestKeys[] = {"FromName",  "FromPath",  "ToName",    "ToPath",   "ReturnFile",
                                   "moxAction", "Overwrite", "Recursive", "Contents", "EmptyFolders"};
// The actions a moxAction value may name, compared in upper case; the spelling here is what
// protocol::actionName must give back for the parsed action.
const char* const ActionNames[] = {"Call_Directory", "Copy", "Rename",          "Delete",      "Compare",
                                   "Make_Directory", "Move", "Compare_Folders", "Sync_Folders"};
// A sync's row keys, in the order the rows are read.
const std::pair<protocol::CompareAction, const char*> RowKeys[] = {
    {protocol::CompareAction::CopyRight, "CopyRight"},
    {protocol::CompareAction::CopyLeft, "CopyLeft"},
    {protocol::CompareAction::DeleteRight, "DeleteRight"},
    {protocol::CompareAction::DeleteLeft, "DeleteLeft"},
};
// Overwrite values accepted in any letter case once trimmed; with no Overwrite value the request
// is checked against No.
const char* const OverwriteNames[] = {"No", "Yes", "Skip", "Older"};

// What the rules make of one list of lines, built by expectedOf and compared with parseRequest's
// result field by field.
struct Expected
{
    // Stays Incomplete unless some moxAction entry has a value, then is Unparsable until every
    // rule has passed.
    State state = State::Incomplete;
    std::map<std::string, std::string> fields; // request key -> value, for the keys given a value
    std::string actionName;
    std::map<std::size_t, std::string> fromPaths; // the further paths by their number
    // The "ToPath2", "ToPath3", ... values by their number, kept apart from fromPaths so each set
    // is checked against its own action.
    std::map<std::size_t, std::string> toPaths;
    std::map<std::size_t, std::map<std::size_t, std::string>> rows; // by RowKeys index, then number
};

// Whether a sync row's path passes the row rules: it is split at each backslash, and every
// component must be non-empty, not "." or "..", at most 1,024 bytes, and free of ':', '*', '?',
// '/' and bytes below 0x20.
bool rowPathTaken(const std::string& path)
{
    if (path.empty())
        return false;
    std::string component;
    // Running i up to path.size() lets the end of the text close the last component as a backslash
    // does, so "a\b\" fails on its empty last component and "a\\b" on the one between the
    // backslashes.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') {
            const char c = path[i];
            if (c == ':' || c == '*' || c == '?' || c == '/' || static_cast<unsigned char>(c) < 0x20)
                return false;
            component += c;
            continue;
        }
        // Checked at each backslash and at the end; a leading backslash gives an empty first
        // component, so "\a" is refused.
        if (component.empty() || component == "." || component == ".." || component.size() > 1024)
            return false;
        component.clear();
    }
    return true;
}

Expected expectedOf(const std::vector<std::string>& lines)
{
    Expected expected;
    // This first pass decides completeness before any rule is checked: with lines "junk" and
    // "moxAction=" no moxAction has a value, so the result is Incomplete, not Unparsable.
    bool complete = false;
    for (const std::string& line : lines)
        complete = complete || (line.find('=') != std::string::npos && keysMatch(keyOf(line), "moxAction") &&
                                !valueOf(line).empty());
    if (!complete)
        return expected;
    // From here every early return reports Unparsable; only reaching the end turns the state to
    // Complete.
    expected.state = State::Unparsable;
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        // Blank and all-space lines are skipped; any other line without '=' or with an empty key
        // makes the request unparsable.
        if (trimmed(line).empty())
            continue;
        if (line.find('=') == std::string::npos || keyOf(line).empty())
            return expected;
        const std::string key = keyOf(line);
        // Repeats are found in any letter case and spacing, so "ToPath" and " topath" clash, and
        // numbered keys are checked here too.
        for (const std::string& earlier : seen) {
            if (keysMatch(earlier, key))
                return expected;
        }
        seen.push_back(key);
        bool serial = false;
        // A further path key is the base name followed by one to six digits not starting with 0,
        // numbering 2 or more: "FromPath2" and "topath17" count, while "FromPath1", "FromPath02"
        // and "FromPath1234567" fall through to the known keys and are unknown there. Six digits
        // always fit in stoul.
        for (const char* first : {"FromPath", "ToPath"}) {
            const std::string bare = upper(trimmed(key));
            const std::string base = upper(first);
            if (bare.size() > base.size() && bare.compare(0, base.size(), base) == 0 &&
                bare.size() - base.size() <= 6 && bare[base.size()] != '0' &&
                bare.find_first_not_of("0123456789", base.size()) == std::string::npos &&
                std::stoul(bare.substr(base.size())) >= 2) {
                (first[0] == 'F' ? expected.fromPaths
                                 : expected.toPaths)[std::stoul(bare.substr(base.size()))] = valueOf(line);
                // serial keeps the line from being looked up among RequestKeys; an empty value is
                // still stored, and the path checks below refuse it.
                serial = true;
            }
        }
        for (std::size_t index = 0; index < std::size(RowKeys); ++index) {
            const std::string bare = upper(trimmed(key));
            const std::string base = upper(RowKeys[index].second);
            if (bare.size() > base.size() && bare.compare(0, base.size(), base) == 0 &&
                bare.size() - base.size() <= 6 && bare[base.size()] != '0' &&
                bare.find_first_not_of("0123456789", base.size()) == std::string::npos) {
                expected.rows[index][std::stoul(bare.substr(base.size()))] = valueOf(line);
                serial = true;
            }
        }
        if (serial)
            continue;
        // known takes the table's spelling, so fields is keyed the same whatever letter case the
        // file used.
        const char* known = nullptr;
        for (const char* requestKey : RequestKeys) {
            if (keysMatch(requestKey, key))
                known = requestKey;
        }
        if (known == nullptr)
            return expected;
        // A known key with an empty value is accepted but recorded as absent, so "FromName=" must
        // leave request.fromName without a value.
        if (!valueOf(line).empty())
            expected.fields[known] = valueOf(line);
    }
    // The completeness pass and the repeat check together ensure exactly one moxAction entry with
    // a value is in fields here.
    for (const char* action : ActionNames) {
        if (upper(action) == upper(expected.fields["moxAction"]))
            expected.actionName = action;
    }
    // ReturnFile must have a non-empty value, since empty values are never recorded in fields.
    if (expected.actionName.empty() || !expected.fields.contains("ReturnFile"))
        return expected;
    if (const auto overwrite = expected.fields.find("Overwrite"); overwrite != expected.fields.end()) {
        bool named = false;
        for (const char* name : OverwriteNames)
            named = named || upper(trimmed(overwrite->second)) == upper(name);
        if (!named)
            return expected;
    }
    // Each of these flags, when given a value, must be YES or NO in any letter case once trimmed.
    for (const char* flag : {"Recursive", "Contents", "EmptyFolders"}) {
        if (const auto said = expected.fields.find(flag); said != expected.fields.end()) {
            const std::string answer = upper(trimmed(said->second));
            if (answer != "YES" && answer != "NO")
                return expected;
        }
    }
    // Rows belong only to Sync_Folders; with any other action even well-formed rows make the
    // request unparsable.
    if (!expected.rows.empty() && expected.actionName != "Sync_Folders")
        return expected;
    // Each row group must count 1, 2, 3, ... without a gap: CopyLeft1 and CopyLeft3 without
    // CopyLeft2 fail at 3, as the map yields numbers in ascending order.
    for (const auto& [index, numbered] : expected.rows) {
        std::size_t number = 1;
        for (const auto& [n, value] : numbered) {
            if (n != number++ || !rowPathTaken(value))
                return expected;
        }
    }
    // Further from-paths belong to Copy and Move, and further to-paths to Delete alone.
    const bool takesFrom = expected.actionName == "Copy" || expected.actionName == "Move";
    const bool takesTo = expected.actionName == "Delete";
    for (const auto& [paths, takes, first] : {std::tuple{&expected.fromPaths, takesFrom, "FromPath"},
                                              std::tuple{&expected.toPaths, takesTo, "ToPath"}}) {
        if (paths->empty())
            continue;
        // Further paths also need their first one, FromPath or ToPath, given a value.
        if (!takes || !expected.fields.contains(first))
            return expected;
        // Further paths are numbered from 2 without a gap, and each must have a value.
        std::size_t number = 2;
        for (const auto& [n, value] : *paths) {
            if (n != number++ || value.empty())
                return expected;
        }
    }
    expected.state = State::Complete;
    return expected;
}

// The value given for key, or nothing when the key was absent or empty, in the optional form that
// protocol::Request's fields are compared with.
std::optional<std::string> fieldOf(const Expected& expected, const char* key)
{
    const auto found = expected.fields.find(key);
    return found == expected.fields.end() ? std::nullopt : std::optional(found->second);
}

// Bytes no node path component may hold; checkNodePath refuses both slashes besides these.
bool isRefused(char c)
{
    return c == ':' || c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20;
}

// Any text that parseNodePath accepts must give a drive letter A to Z, an absolute path of
// plain-named components, and the same drive and components when written with nodePathText and
// parsed again; texts it refuses with RequestFailure are not checked further.
void checkNodePath(const std::string& text)
{
    basics::WindowsPath path;
    try {
        path = engine::parseNodePath(text);
    } catch (const engine::RequestFailure&) {
        return;
    }
    FUZZ_REQUIRE(path.drive() >= 'A' && path.drive() <= 'Z',
                 "node path " + shown(text) + " has a drive letter");
    FUZZ_REQUIRE(path.isAbsolute(), "node path " + shown(text) + " is taken from its drive's root");
    for (const std::string& component : path.components()) {
        FUZZ_REQUIRE(!component.empty() && component != "." && component != "..",
                     "node path " + shown(text) + " has no empty, . or .. component");
        for (const char c : component)
            FUZZ_REQUIRE(!isRefused(c) && c != '\\' && c != '/',
                         "node path " + shown(text) + " has plain names");
    }
    const std::string written = engine::nodePathText(path);
    // Parsed outside the try, so a RequestFailure on nodePathText's own output escapes and ends
    // the run.
    const basics::WindowsPath again = engine::parseNodePath(written);
    FUZZ_REQUIRE(again.drive() == path.drive() && again.components() == path.components(),
                 "node path " + shown(text) + " reads back the same from " + shown(written));
}

} // namespace

// Each input is written as databank 7 in an emptied C:\db, read back through ReadLines and
// compared with referenceLines, then every value is checked as a node path before parseRequest is
// compared with expectedOf.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const FuzzSite& site = FuzzSite::instance();
    // Clears files left by an earlier input, so write makes the file under exactly this name.
    site.reset();
    site.write("7", bytes);
    // A FreshData per input starts the library's memo and caches empty, so no earlier input can
    // change what ReadLines returns.
    FreshData fresh;
    const std::vector<std::string> lines = fresh.data.ReadLines("C:\\db\\7");
    FUZZ_REQUIRE(lines == referenceLines(bytes), "ReadLines gives the file's lines");
    // Any value may be a path the engine is asked to use.
    for (const std::string& line : lines) {
        if (line.find('=') != std::string::npos)
            checkNodePath(valueOf(line));
    }

    const protocol::ParsedRequest parsed = protocol::parseRequest(lines);
    const Expected expected = expectedOf(lines);
    // When the states differ they are reported by their integer values.
    FUZZ_REQUIRE(parsed.state == expected.state, "state " + std::to_string(static_cast<int>(parsed.state)) +
                                                     ", expected " +
                                                     std::to_string(static_cast<int>(expected.state)));
    if (parsed.state == State::Unparsable)
        FUZZ_REQUIRE(!parsed.reason.empty(), "an unparsable request says why");
    // The field checks only hold for a complete request; Incomplete and Unparsable stop after the
    // state check.
    if (parsed.state != State::Complete)
        return 0;
    const protocol::Request& request = parsed.request;
    const std::string actionName = protocol::actionName(request.action);
    FUZZ_REQUIRE(actionName == expected.actionName, "action " + actionName);
    // at cannot throw here: expectedOf only reports Complete with a ReturnFile value recorded.
    FUZZ_REQUIRE(request.returnFile == expected.fields.at("ReturnFile"),
                 "ReturnFile " + shown(request.returnFile));
    FUZZ_REQUIRE(request.fromName == fieldOf(expected, "FromName"), "FromName");
    FUZZ_REQUIRE(request.fromPath == fieldOf(expected, "FromPath"), "FromPath");
    FUZZ_REQUIRE(request.toName == fieldOf(expected, "ToName"), "ToName");
    FUZZ_REQUIRE(request.toPath == fieldOf(expected, "ToPath"), "ToPath");
    const std::optional<std::string> overwrite = fieldOf(expected, "Overwrite");
    // Compared in upper case, so the letter case of the name is not checked; an absent Overwrite
    // must read as No.
    FUZZ_REQUIRE(upper(protocol::overwriteName(request.overwrite)) ==
                     (overwrite ? upper(trimmed(*overwrite)) : "NO"),
                 "Overwrite");
    std::vector<std::string> more;
    // Copy and Move exclude Delete, so in a complete request at most one of fromPaths and toPaths
    // is filled, and morePaths must be that set in number order.
    for (const auto& [n, value] : expected.fromPaths.empty() ? expected.toPaths : expected.fromPaths)
        more.push_back(value);
    FUZZ_REQUIRE(request.morePaths == more, "further paths");
    // A flag given a value is true only for YES in any case; an absent one takes its default, true
    // for Recursive and EmptyFolders and false for Contents.
    const auto flagSaid = [&](const char* key, bool absent) {
        const std::optional<std::string> said = fieldOf(expected, key);
        return said ? upper(trimmed(*said)) == "YES" : absent;
    };
    FUZZ_REQUIRE(request.recursive == flagSaid("Recursive", true), "Recursive");
    FUZZ_REQUIRE(request.contents == flagSaid("Contents", false), "Contents");
    FUZZ_REQUIRE(request.emptyFolders == flagSaid("EmptyFolders", true), "EmptyFolders");
    std::vector<std::pair<protocol::CompareAction, std::string>> rows;
    // The expected rows flatten in group order, then number order, each paired with its
    // CompareAction.
    for (const auto& [index, numbered] : expected.rows) {
        for (const auto& [n, value] : numbered)
            rows.emplace_back(RowKeys[index].first, value);
    }
    FUZZ_REQUIRE(request.syncRows == rows, "sync rows");
    return 0;
}

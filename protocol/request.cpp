/*
 * Builds, sizes, splits, writes and parses the key=value request files that ask the engine for one
 * action. Builders fill a Request, and requestEntries turns it into entries in the order of its
 * action's row in requestTable, with moxAction last. requestBytes, splitToFit and syncRequests use
 * those entries to keep each file within a byte limit. writeRequest claims a numbered file and
 * sets the entries one step at a time. readRequest and parseRequest read a file back and treat it
 * as incomplete until moxAction and a final line end are there. Key constants are compared by
 * address in several places, so SerialPath::first and severalPathsKey must hold the request_key
 * constants themselves.
 */
#include "protocol/request.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "basics/windows_path.h"

#include "databank/data.h"
#include "databank/text.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "protocol/location.h"

namespace protocol {

namespace {

using namespace request_key;

// The field of one of the four node and path keys; nullptr for any other key.
template <typename R> auto fieldOf(R& request, std::string_view key) -> decltype(&request.fromName)
{
    // Keys are compared with sameKey, so case and surrounding blanks need not match; the result is
    // the address of an optional field, and it is const when request is.
    if (databank::sameKey(key, FromName))
        return &request.fromName;
    if (databank::sameKey(key, FromPath))
        return &request.fromPath;
    if (databank::sameKey(key, ToName))
        return &request.toName;
    if (databank::sameKey(key, ToPath))
        return &request.toPath;
    return nullptr;
}

// Only the state and the reason are filled; the request and the entries stay default, so entries
// read before the failure are not passed on.
ParsedRequest unparsable(std::string reason)
{
    ParsedRequest parsed;
    parsed.state = ParsedRequest::State::Unparsable;
    parsed.reason = std::move(reason);
    return parsed;
}

bool hasAction(const std::vector<std::string>& lines)
{
    // One line with a moxAction key and a non-empty value is enough, wherever it stands; an empty
    // value counts as absent, so such a file stays incomplete.
    for (const std::string& line : lines) {
        if (line.find('=') != std::string::npos &&
            databank::sameKey(databank::Data::KeyOfLine(line), MoxAction) &&
            !databank::Data::ValueOfLine(line).empty())
            return true;
    }
    return false;
}

// Whether the file of length bytes ends its last line as the databank reads lines: CR, or CR LF.
bool lastLineEnded(platform::FileSystem& files, const std::string& path, std::uint64_t length)
{
    // An empty file has no unfinished line.
    if (length == 0)
        return true;
    const std::unique_ptr<platform::File> file = files.open(path, platform::OpenMode::Read);
    // Checks the final byte: a CR ends the line, and an LF ends it only with a CR just before it.
    // So a file ending in a bare LF, or holding only an LF, reads as still being written.
    const int last = file->readByte(length);
    return last == '\r' || (last == '\n' && length > 1 && file->readByte(length - 1) == '\r');
}

// A request that names the nodes of both of its paths.
Request betweenNodes(Action action, std::string returnFile, std::string fromNode, std::string fromPath,
                     std::string toNode, std::string toPath)
{
    return {.action = action,
            .returnFile = std::move(returnFile),
            .fromName = std::move(fromNode),
            .fromPath = std::move(fromPath),
            .toName = std::move(toNode),
            .toPath = std::move(toPath)};
}

// A further path's key: its first path's key and its number (2 or more).
struct SerialPath
{
    // One of the request_key constants itself, not a copy: takeSerialPaths compares it with
    // severalPathsKey by address.
    const char* first;
    std::size_t number;
};

// "FromPath2", " topath10 " (keys are matched regardless of case and blanks); nothing for any other
// key, "FromPath1" and "FromPath02" among them.
std::optional<SerialPath> serialPathOf(const std::string& key)
{
    // Only the ends are trimmed, so blanks inside the key make it no serial key.
    const std::string bare = databank::trimBlanks(key);
    for (const char* first : {FromPath, ToPath}) {
        const std::size_t length = std::char_traits<char>::length(first);
        // The key must be longer than the first key and start with it in any case; e.g. "topath10"
        // has the six letters of ToPath and then "10".
        if (bare.size() <= length || !databank::equalsIgnoringCase(bare.substr(0, length), first))
            continue;
        const std::string digits = bare.substr(length);
        // At most six digits keeps stoul within range, and a leading zero is refused so each
        // number has one spelling; once the prefix matched, a non-digit ends the search without
        // trying the other key.
        if (digits.size() > 6 || digits.front() == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const std::size_t number = std::stoul(digits);
        // Number 1 is the first path under its plain key, so "FromPath1" is no serial key and
        // parseRequest then rejects it as no request key.
        if (number < 2)
            return std::nullopt;
        return SerialPath{first, number};
    }
    return std::nullopt;
}

// Puts the further paths in their order into request; gives why they do not fit its action, or
// nothing.
std::string takeSerialPaths(Request& request, std::vector<std::pair<SerialPath, std::string>>& paths)
{
    // With no further paths there is nothing to check, even for an action that takes none.
    if (paths.empty())
        return {};
    // Needs request.action already set; it is nullptr for actions without further paths, so any
    // serial key then fails the first check below.
    const char* key = severalPathsKey(request.action);
    // Sorting by number lets the keys come in any file order, and counting up from 2 catches gaps:
    // e.g. FromPath2 and FromPath4 stop at FromPath4 with "comes without FromPath3".
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
    std::size_t expected = 2;
    for (const auto& [serial, value] : paths) {
        const std::string name = serialPathKey(serial.first, serial.number);
        // An address comparison: serial.first and key are both request_key constants.
        if (serial.first != key)
            return std::string("the key ") + name + " names no further path of a " + actionName(request.action);
        if (serial.number != expected)
            return "the key " + name + " comes without " + serialPathKey(serial.first, expected);
        if (value.empty())
            return "the key " + name + " names no path";
        // Appended in number order, so morePaths[0] is path 2.
        request.morePaths.push_back(value);
        ++expected;
    }
    // Checked after the loop, so each serial key is first judged against the action; further paths
    // also need the first path they follow.
    if (!(key == FromPath ? request.fromPath : request.toPath))
        return std::string("it names further paths without ") + key;
    return {};
}

} // namespace

const std::vector<ActionKeys>& requestTable()
{
    // Row order must follow the enumerators of Action, since actionName and requestEntries index
    // the table by the enum's value. Any key other than the four path keys and Overwrite is
    // written by requestEntries as ReturnFile.
    static const std::vector<ActionKeys> table{
        {Action::CallDirectory, "Call_Directory", {ReturnFile, ToName, ToPath}},
        {Action::Copy, "Copy", {ReturnFile, FromName, FromPath, ToName, ToPath, Overwrite}},
        {Action::Rename, "Rename", {ReturnFile, FromPath, ToName, ToPath, Overwrite}},
        {Action::Delete, "Delete", {ReturnFile, ToName, ToPath}},
        {Action::Compare, "Compare", {ReturnFile, FromName, FromPath, ToName, ToPath}},
        {Action::MakeDirectory, "Make_Directory", {ReturnFile, ToName, ToPath}},
        {Action::Move, "Move", {ReturnFile, FromName, FromPath, ToName, ToPath, Overwrite}},
        {Action::CompareFolders, "Compare_Folders", {ReturnFile, FromName, FromPath, ToName, ToPath}},
        {Action::SyncFolders, "Sync_Folders", {ReturnFile, FromName, FromPath, ToName, ToPath, Overwrite}},
    };
    return table;
}

const char* actionName(Action action)
{
    return requestTable()[static_cast<std::size_t>(action)].name;
}

const char* overwriteName(OverwriteChoice overwrite)
{
    switch (overwrite) {
    case OverwriteChoice::Refuse:
        return "No";
    case OverwriteChoice::Replace:
        return "Yes";
    case OverwriteChoice::Skip:
        return "Skip";
    case OverwriteChoice::Older:
        return "Older";
    }
    // Reached only for a value outside the four enumerators.
    return "No";
}

std::string serialPathKey(const char* first, std::size_t n)
{
    // e.g. (ToPath, 3) gives "ToPath3", and (ToPath, 1) gives "ToPath".
    return n == 1 ? std::string(first) : first + std::to_string(n);
}

const char* severalPathsKey(Action action)
{
    // Returns the constants themselves, so callers may compare the result by address.
    switch (action) {
    case Action::Copy:
    case Action::Move:
        return FromPath;
    case Action::Delete:
        return ToPath;
    default:
        return nullptr;
    }
}

std::vector<std::string> requestPaths(const Request& request)
{
    const char* key = severalPathsKey(request.action);
    if (key == nullptr)
        return {};
    const std::optional<std::string>& first = key == FromPath ? request.fromPath : request.toPath;
    // Further paths without their first give nothing at all.
    if (!first)
        return {};
    // e.g. FromPath "a" with morePaths {"b", "c"} gives {"a", "b", "c"}.
    std::vector<std::string> paths{*first};
    paths.insert(paths.end(), request.morePaths.begin(), request.morePaths.end());
    return paths;
}

std::size_t requestBytes(const Request& request)
{
    std::size_t bytes = 0;
    for (const auto& [key, value] : requestEntries(request))
        bytes += key.size() + 1 + value.size() + 2;
    return bytes;
}

std::vector<Request> splitToFit(const Request& request, std::size_t maxBytes)
{
    const char* key = severalPathsKey(request.action);
    // One copy comes back when no split is possible or needed, so a request that is too large but
    // has no further paths stays too large.
    if (key == nullptr || request.morePaths.empty() || requestBytes(request) <= maxBytes)
        return {request};
    // All paths, the first one included, are dealt out again, so each part gets its own first path
    // and its own further paths.
    const std::vector<std::string> paths = requestPaths(request);
    const bool sources = key == FromPath;
    // The request stripped of its further paths, copied as the start of each piece.
    Request part = request;
    part.morePaths.clear();
    const auto withPaths = [&](std::vector<std::string>::const_iterator begin,
                               std::vector<std::string>::const_iterator end) {
        Request made = part;
        (sources ? made.fromPath : made.toPath) = *begin;
        // begin is the part's first path, and the rest up to end are its further paths.
        made.morePaths.assign(begin + 1, end);
        // One source alone names its target itself.
        if (sources && made.morePaths.empty() && request.toPath)
            made.toPath = basics::joinText(*request.toPath, basics::WindowsPath(*begin).fileName());
        return made;
    };
    std::vector<Request> parts;
    auto begin = paths.begin();
    while (begin != paths.end()) {
        // Greedy: a part starts with one path and takes the next one while the part with it still
        // fits. The first path is taken even if it alone exceeds maxBytes, so the loop always
        // advances. e.g. paths a, b, c, where a+b fits and a+b+c does not, give parts {a, b} and
        // {c}, and a Copy part {c} gets ToPath joined with c's file name.
        auto end = begin + 1;
        while (end != paths.end() && requestBytes(withPaths(begin, end + 1)) <= maxBytes)
            ++end;
        parts.push_back(withPaths(begin, end));
        begin = end;
    }
    return parts;
}

Request listingRequest(std::string returnFile, std::optional<std::string> node, std::string directory)
{
    return {.action = Action::CallDirectory,
            .returnFile = std::move(returnFile),
            .toName = std::move(node),
            .toPath = std::move(directory)};
}

Request downloadRequest(std::string returnFile, std::string remoteNode, std::string remotePath,
                        std::string localNode, std::string localPath)
{
    return betweenNodes(Action::Copy, std::move(returnFile), std::move(remoteNode), std::move(remotePath),
                        std::move(localNode), std::move(localPath));
}

Request uploadRequest(std::string returnFile, std::string localNode, std::string localPath,
                      std::string remoteNode, std::string remotePath)
{
    // Built like downloadRequest; which node is the source and which the target follows only from
    // the order of the arguments.
    return betweenNodes(Action::Copy, std::move(returnFile), std::move(localNode), std::move(localPath),
                        std::move(remoteNode), std::move(remotePath));
}

Request remoteCopyRequest(std::string returnFile, std::string node, std::string fromPath, std::string toPath)
{
    // Only the target node is set; FromName stays unset and is not written.
    return {.action = Action::Copy,
            .returnFile = std::move(returnFile),
            .fromPath = std::move(fromPath),
            .toName = std::move(node),
            .toPath = std::move(toPath)};
}

Request remoteRenameRequest(std::string returnFile, std::string node, std::string fromPath,
                            std::string toPath)
{
    Request request =
        remoteCopyRequest(std::move(returnFile), std::move(node), std::move(fromPath), std::move(toPath));
    // The same fields as a copy with another action, so Rename's row decides which keys are
    // written, and FromName is not in it.
    request.action = Action::Rename;
    return request;
}

Request deleteRequest(std::string returnFile, std::string node, std::string path)
{
    return {.action = Action::Delete,
            .returnFile = std::move(returnFile),
            .toName = std::move(node),
            .toPath = std::move(path)};
}

Request makeDirectoryRequest(std::string returnFile, std::string node, std::string path)
{
    Request request = deleteRequest(std::move(returnFile), std::move(node), std::move(path));
    // The same fields as a delete: both actions carry ToName and ToPath only.
    request.action = Action::MakeDirectory;
    return request;
}

Request moveRequest(std::string returnFile, std::string fromNode, std::string fromPath, std::string toNode,
                    std::string toPath)
{
    return betweenNodes(Action::Move, std::move(returnFile), std::move(fromNode), std::move(fromPath),
                        std::move(toNode), std::move(toPath));
}

Request compareRequest(std::string returnFile, std::string localNode, std::string localPath,
                       std::string remoteNode, std::string remotePath)
{
    return betweenNodes(Action::Compare, std::move(returnFile), std::move(localNode), std::move(localPath),
                        std::move(remoteNode), std::move(remotePath));
}

std::vector<std::pair<std::string, std::string>> requestEntries(const Request& request)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Goes through the action's row, so only keys that action carries are written, in the row's
    // order; a field that is set but missing from the row is dropped.
    for (const char* key : requestTable()[static_cast<std::size_t>(request.action)].keys) {
        if (const auto* field = fieldOf(request, key)) {
            if (*field)
                entries.emplace_back(key, **field);
            // Further paths follow their first key directly, numbered from 2, and only when that
            // first path is set; key is compared by address with the constant severalPathsKey
            // gives.
            if (*field && key == severalPathsKey(request.action)) {
                for (std::size_t n = 0; n < request.morePaths.size(); ++n)
                    entries.emplace_back(serialPathKey(key, n + 2), request.morePaths[n]);
            }
        } else if (databank::sameKey(key, Overwrite)) {
            // Refuse is left out; parseRequest reads an absent Overwrite as Refuse again.
            if (request.overwrite != protocol::OverwriteChoice::Refuse)
                entries.emplace_back(key, overwriteName(request.overwrite));
        } else {
            // The remaining row key, ReturnFile, is written even when empty.
            entries.emplace_back(key, request.returnFile);
        }
    }
    // Extra entries come after the table keys and before moxAction.
    entries.insert(entries.end(), request.moreEntries.begin(), request.moreEntries.end());
    // Written last because a reader takes a request as complete once this key is present, so every
    // other entry must come before it.
    entries.emplace_back(MoxAction, actionName(request.action));
    return entries;
}

Request compareFoldersRequest(std::string returnFile, std::string leftNode, std::string leftPath, std::string rightNode,
                              std::string rightPath, bool recursive, bool contents)
{
    // Positional fields: the left side goes to FromName and FromPath, the right side to ToName and
    // ToPath.
    Request request{Action::CompareFolders, std::move(returnFile), std::move(leftNode), std::move(leftPath),
                    std::move(rightNode),   std::move(rightPath)};
    // Recursive is always written; Contents only when asked for.
    request.moreEntries.emplace_back("Recursive", recursive ? "Yes" : "No");
    if (contents)
        request.moreEntries.emplace_back("Contents", "Yes");
    return request;
}

std::vector<Request> syncRequests(std::string returnFile, const SyncRows& rows)
{
    Request base{Action::SyncFolders, std::move(returnFile), rows.leftNode, rows.leftPath, rows.rightNode,
                 rows.rightPath};
    // Only Replace passes through; Skip and Older become Refuse, which requestEntries then leaves
    // out.
    base.overwrite = rows.overwrite == OverwriteChoice::Replace ? OverwriteChoice::Replace : OverwriteChoice::Refuse;
    // Each part starts as a copy of base, so every part carries EmptyFolders.
    base.moreEntries.emplace_back("EmptyFolders", rows.emptyFolders ? "Yes" : "No");
    std::vector<Request> requests;
    Request part = base;
    // One running number per CompareAction, indexed by its value, so the rows of each action are
    // numbered 1, 2, ... within each part.
    std::size_t counts[5] = {};
    // Rows are written action by action in this fixed order, each action's rows in the order
    // given; rows of any other action are never written.
    for (const CompareAction action :
         {CompareAction::CopyRight, CompareAction::CopyLeft, CompareAction::DeleteRight, CompareAction::DeleteLeft}) {
        for (const auto& [rowAction, path] : rows.rows) {
            if (rowAction != action)
                continue;
            std::size_t& count = counts[static_cast<std::size_t>(action)];
            part.moreEntries.emplace_back(compareActionName(action) + std::to_string(++count), path);
            // Over the limit with at least one earlier row in this part: the part is closed
            // without the new row, and the row opens the next part as number 1, because count
            // refers into counts, which were just reset. A row too large on its own stays alone in
            // its part.
            if (requestBytes(part) > MaxRequestBytes && part.moreEntries.size() > base.moreEntries.size() + 1) {
                part.moreEntries.pop_back();
                requests.push_back(part);
                part = base;
                for (std::size_t& c : counts)
                    c = 0;
                part.moreEntries.emplace_back(compareActionName(action) + std::to_string(++count), path);
            }
        }
    }
    // The last part is kept only if it holds a row, so rows with none of the four actions give no
    // request.
    if (part.moreEntries.size() > base.moreEntries.size())
        requests.push_back(part);
    return requests;
}

std::string writeRequest(databank::Data& data, const Request& request, const StepRunner& runStep)
{
    std::string directory;
    // Each databank call is one step; whether a failure stops the rest is up to runStep.
    runStep([&] { directory = inputDirectory(data); });
    std::string name;
    // The file is claimed before anything goes into it, and the Sets follow requestEntries' order,
    // so moxAction lands last.
    runStep([&] { name = data.ClaimNumberedFile(directory); });
    for (const auto& entry : requestEntries(request))
        runStep([&] { data.Set(name, entry.first, entry.second); });
    return name;
}

ParsedRequest parseRequest(const std::vector<std::string>& lines)
{
    // No moxAction with a value yet: the default result is Incomplete, and nothing else is
    // checked.
    if (!hasAction(lines))
        return {};
    ParsedRequest parsed;
    Request& request = parsed.request;
    std::vector<std::string> seen;
    std::optional<std::string> returnFile, action, overwrite;
    std::vector<std::pair<SerialPath, std::string>> serialPaths;
    for (const std::string& line : lines) {
        if (databank::trimBlanks(line).empty())
            continue;
        if (line.find('=') == std::string::npos || databank::Data::KeyOfLine(line).empty())
            return unparsable("the line \"" + line + "\" is no key=value entry");
        const std::string key = databank::Data::KeyOfLine(line);
        const std::string value = databank::Data::ValueOfLine(line);
        // Keys are matched with sameKey, so "toPath" after "ToPath" is a duplicate even when
        // either value is empty.
        for (const std::string& earlier : seen) {
            if (databank::sameKey(earlier, key))
                return unparsable("the key " + key + " is given twice");
        }
        seen.push_back(key);
        // Entries are recorded as they are read; an early return drops them with the rest.
        parsed.entries.emplace_back(key, value);
        // Further paths are only gathered here, since their check needs the action, which the
        // writer puts last.
        if (const std::optional<SerialPath> serial = serialPathOf(key)) {
            serialPaths.push_back({*serial, value});
            continue;
        }
        // Starts from the four path fields, then the three keys kept in locals; any other key is
        // unknown.
        std::optional<std::string>* field = fieldOf(request, key);
        if (databank::sameKey(key, ReturnFile))
            field = &returnFile;
        else if (databank::sameKey(key, MoxAction))
            field = &action;
        else if (databank::sameKey(key, Overwrite))
            field = &overwrite;
        if (field == nullptr)
            return unparsable("the key " + key + " is no request key");
        // An empty value leaves the field unset, so it counts as absent; an empty ReturnFile then
        // fails below.
        if (!value.empty())
            *field = value;
    }
    bool known = false;
    for (const ActionKeys& row : requestTable()) {
        // *action is set here: hasAction found a moxAction line with a value, and the loop above
        // set it from that line. Names in the table differ, so at most one row matches.
        if (databank::equalsIgnoringCase(*action, row.name)) {
            request.action = row.action;
            known = true;
        }
    }
    if (!known)
        return unparsable("the action " + *action + " is unknown");
    if (!returnFile)
        return unparsable("it names no ReturnFile to answer into");
    // Overwrite is trimmed and matched against the four names in any case; an absent or empty
    // Overwrite keeps the default Refuse.
    if (overwrite) {
        const std::string answer = databank::trimBlanks(*overwrite);
        bool named = false;
        for (const protocol::OverwriteChoice value :
             {protocol::OverwriteChoice::Refuse, protocol::OverwriteChoice::Replace, protocol::OverwriteChoice::Skip, protocol::OverwriteChoice::Older}) {
            if (databank::equalsIgnoringCase(answer, overwriteName(value))) {
                request.overwrite = value;
                named = true;
            }
        }
        if (!named)
            return unparsable("its Overwrite value " + *overwrite + " is none of No, Yes, Skip and Older");
    }
    // Runs once the action is known, so further paths are judged against its several-paths key.
    if (std::string why = takeSerialPaths(request, serialPaths); !why.empty())
        return unparsable(why);
    // ReturnFile is copied only after every check passed.
    request.returnFile = *returnFile;
    parsed.state = ParsedRequest::State::Complete;
    return parsed;
}

ParsedRequest readRequest(databank::Data& data, const std::string& path)
{
    platform::FileSystem& files = data.services().files;
    // The length is taken before and after the lines are read; a difference means the writer added
    // to the file meanwhile, so the result stays Incomplete and is read again.
    const std::uint64_t length = files.stat(path).length;
    const std::vector<std::string> lines = data.ReadLines(path);
    if (files.stat(path).length != length || !lastLineEnded(files, path, length))
        return {};
    return parseRequest(lines);
}

} // namespace protocol

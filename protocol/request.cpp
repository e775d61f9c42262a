#include "protocol/request.h"

#include <cstdint>
#include <memory>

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

ParsedRequest unparsable(std::string reason)
{
    ParsedRequest parsed;
    parsed.state = ParsedRequest::State::Unparsable;
    parsed.reason = std::move(reason);
    return parsed;
}

bool hasAction(const std::vector<std::string>& lines)
{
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
    if (length == 0)
        return true;
    const std::unique_ptr<platform::File> file = files.open(path, platform::OpenMode::Read);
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

} // namespace

const std::vector<ActionKeys>& requestTable()
{
    static const std::vector<ActionKeys> table{
        {Action::CallDirectory, "Call_Directory", {ReturnFile, ToName, ToPath}},
        {Action::Copy, "Copy", {ReturnFile, FromName, FromPath, ToName, ToPath, Overwrite}},
        {Action::Rename, "Rename", {ReturnFile, FromPath, ToName, ToPath, Overwrite}},
        {Action::Delete, "Delete", {ReturnFile, ToName, ToPath}},
        {Action::Compare, "Compare", {ReturnFile, FromName, FromPath, ToName, ToPath}},
        {Action::MakeDirectory, "Make_Directory", {ReturnFile, ToName, ToPath}},
    };
    return table;
}

const char* actionName(Action action)
{
    return requestTable()[static_cast<std::size_t>(action)].name;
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
    return betweenNodes(Action::Copy, std::move(returnFile), std::move(localNode), std::move(localPath),
                        std::move(remoteNode), std::move(remotePath));
}

Request remoteCopyRequest(std::string returnFile, std::string node, std::string fromPath, std::string toPath)
{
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
    request.action = Action::MakeDirectory;
    return request;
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
    for (const char* key : requestTable()[static_cast<std::size_t>(request.action)].keys) {
        if (const auto* field = fieldOf(request, key)) {
            if (*field)
                entries.emplace_back(key, **field);
        } else if (databank::sameKey(key, Overwrite)) {
            if (request.overwrite)
                entries.emplace_back(key, "Yes");
        } else {
            entries.emplace_back(key, request.returnFile);
        }
    }
    entries.emplace_back(MoxAction, actionName(request.action));
    return entries;
}

std::string writeRequest(databank::Data& data, const Request& request, const StepRunner& runStep)
{
    std::string directory;
    runStep([&] { directory = inputDirectory(data); });
    std::string name;
    runStep([&] { name = data.ClaimNumberedFile(directory); });
    for (const auto& entry : requestEntries(request))
        runStep([&] { data.Set(name, entry.first, entry.second); });
    return name;
}

ParsedRequest parseRequest(const std::vector<std::string>& lines)
{
    if (!hasAction(lines))
        return {};
    ParsedRequest parsed;
    Request& request = parsed.request;
    std::vector<std::string> seen;
    std::optional<std::string> returnFile, action, overwrite;
    for (const std::string& line : lines) {
        if (databank::trimBlanks(line).empty())
            continue;
        if (line.find('=') == std::string::npos || databank::Data::KeyOfLine(line).empty())
            return unparsable("the line \"" + line + "\" is no key=value entry");
        const std::string key = databank::Data::KeyOfLine(line);
        const std::string value = databank::Data::ValueOfLine(line);
        for (const std::string& earlier : seen) {
            if (databank::sameKey(earlier, key))
                return unparsable("the key " + key + " is given twice");
        }
        seen.push_back(key);
        parsed.entries.emplace_back(key, value);
        std::optional<std::string>* field = fieldOf(request, key);
        if (databank::sameKey(key, ReturnFile))
            field = &returnFile;
        else if (databank::sameKey(key, MoxAction))
            field = &action;
        else if (databank::sameKey(key, Overwrite))
            field = &overwrite;
        if (field == nullptr)
            return unparsable("the key " + key + " is no request key");
        if (!value.empty())
            *field = value;
    }
    bool known = false;
    for (const ActionKeys& row : requestTable()) {
        if (databank::equalsIgnoringCase(*action, row.name)) {
            request.action = row.action;
            known = true;
        }
    }
    if (!known)
        return unparsable("the action " + *action + " is unknown");
    if (!returnFile)
        return unparsable("it names no ReturnFile to answer into");
    if (overwrite) {
        const std::string answer = databank::trimBlanks(*overwrite);
        if (!databank::equalsIgnoringCase(answer, "Yes") && !databank::equalsIgnoringCase(answer, "No"))
            return unparsable("its Overwrite value " + *overwrite + " is neither Yes nor No");
        request.overwrite = databank::equalsIgnoringCase(answer, "Yes");
    }
    request.returnFile = *returnFile;
    parsed.state = ParsedRequest::State::Complete;
    return parsed;
}

ParsedRequest readRequest(databank::Data& data, const std::string& path)
{
    platform::FileSystem& files = data.services().files;
    const std::uint64_t length = files.stat(path).length;
    const std::vector<std::string> lines = data.ReadLines(path);
    if (files.stat(path).length != length || !lastLineEnded(files, path, length))
        return {};
    return parseRequest(lines);
}

} // namespace protocol

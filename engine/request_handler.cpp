#include "engine/request_handler.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/request_failure.h"
#include "engine/return_databank.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"

namespace engine {

namespace {

const std::string& required(const std::optional<std::string>& value, const char* key)
{
    if (!value)
        throw RequestFailure(std::string("the request gives no ") + key);
    return *value;
}

// A NUL byte would cut the value short wherever it is passed on as a C string, the message naming
// it included.
void refuseNulBytes(const protocol::Request& request)
{
    const std::pair<const char*, const std::optional<std::string>&> values[] = {
        {protocol::request_key::FromName, request.fromName},
        {protocol::request_key::FromPath, request.fromPath},
        {protocol::request_key::ToName, request.toName},
        {protocol::request_key::ToPath, request.toPath},
    };
    for (const auto& [key, value] : values) {
        if (value && value->find('\0') != std::string::npos)
            throw RequestFailure(std::string("its ") + key + " holds a NUL byte");
    }
}

Replace replaceOf(const protocol::Request& request)
{
    return request.overwrite ? Replace::Allowed : Replace::Never;
}

} // namespace

RequestHandler::RequestHandler(NodeMap& nodes, FileActions& actions) : m_nodes(nodes), m_actions(actions) {}

Answer RequestHandler::handle(const std::string& number, const protocol::Request& request,
                              ReturnDatabank& returnDatabank)
{
    Answer answer;
    try {
        refuseNulBytes(request);
        const std::vector<DirectoryId> changed = perform(request, returnDatabank, answer);
        relistIfShown(changed, returnDatabank, answer);
    } catch (const std::runtime_error& failure) {
        // RequestFailure and platform::Failure alike: the user is told, the engine goes on.
        answer.messageBox = MessageBox{"Request " + number + " (" + protocol::actionName(request.action) +
                                           ") failed: " + failure.what(),
                                       StopStyle, Title};
    }
    return answer;
}

std::vector<RequestHandler::DirectoryId>
RequestHandler::perform(const protocol::Request& request, ReturnDatabank& returnDatabank, Answer& answer)
{
    // A request without a node means the node of the listing on show (as "Lower" sends it).
    const std::string toNode = request.toName.value_or(returnDatabank.shownNode());
    switch (request.action) {
    case protocol::Action::CallDirectory: {
        const std::string shown = returnDatabank.shownDirectory();
        answer.listing = listing(toNode, request.toPath.value_or(shown.empty() ? "C:" : shown));
        return {};
    }
    case protocol::Action::Copy: {
        const NodeLocation from = locate(request.fromName.value_or(toNode),
                                         required(request.fromPath, protocol::request_key::FromPath));
        const NodeLocation to = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        m_actions.copy(from, to, replaceOf(request));
        return {directoryOf(to)};
    }
    case protocol::Action::Rename: {
        const NodeLocation from = locate(toNode, required(request.fromPath, protocol::request_key::FromPath));
        const NodeLocation to = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        std::vector<DirectoryId> changed{directoryOf(from), directoryOf(to)};
        m_actions.rename(from, to, replaceOf(request));
        return changed;
    }
    case protocol::Action::Delete: {
        const NodeLocation file = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        const DirectoryId changed = directoryOf(file);
        m_actions.remove(file);
        return {changed};
    }
    case protocol::Action::Compare: {
        const NodeLocation a = locate(request.fromName.value_or(toNode),
                                      required(request.fromPath, protocol::request_key::FromPath));
        const NodeLocation b = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        answer.messageBox = MessageBox{m_actions.compare(a, b), InformationStyle, "Compare"};
        return {};
    }
    }
    return {};
}

Listing RequestHandler::listing(const std::string& node, const std::string& path)
{
    const NodeLocation directory = locate(node, path);
    ListedDirectory listed = listDirectory(*directory.tree, directory.inTree(), describe(directory));
    return {directory.node, nodePathText(directory.path), std::move(listed.entries), listed.leftOut};
}

NodeLocation RequestHandler::locate(const std::string& node, const std::string& path)
{
    return m_nodes.locate(m_nodes.find(node), parseNodePath(path));
}

RequestHandler::DirectoryId RequestHandler::directoryOf(const NodeLocation& location)
{
    const auto directory = location.tree->find(location.path.parent().components());
    return directory ? DirectoryId{directory->stat.device, directory->stat.inode} : DirectoryId{};
}

void RequestHandler::relistIfShown(const std::vector<DirectoryId>& changed, ReturnDatabank& returnDatabank,
                                   Answer& answer)
{
    const std::string node = returnDatabank.shownNode();
    const std::string directory = returnDatabank.shownDirectory();
    if (changed.empty() || node.empty() || directory.empty())
        return;
    try {
        const NodeLocation shown = locate(node, directory);
        const auto found = shown.tree->find(shown.inTree());
        if (found && std::find(changed.begin(), changed.end(),
                               DirectoryId{found->stat.device, found->stat.inode}) != changed.end())
            answer.listing = listing(node, directory);
    } catch (const std::runtime_error&) {
        // The directory on show is gone or out of reach: the window keeps what it shows.
    }
}

} // namespace engine

/*
 * Turns a parsed request into an Answer. handle sends copies, moves, compares and syncs one way
 * and every other action another. A transfer is prepared into a Transfer value with its ends
 * located and its remote machines counted. carryOut then carries it out on the actions and remote
 * objects it is given, and followUp completes it. Other actions go through perform on the
 * handler's own objects. Either way the directories the request changed are compared with the one
 * ReturnDatabank shows, that one is listed again into the answer when they match, and failures
 * become a Failed answer whose message box names what the request set out to do.
 */
#include "engine/request_handler.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "basics/name_match.h"
#include "databank/text.h"
#include "engine/folder_compare.h"
#include "engine/folder_job.h"
#include "engine/request_failure.h"
#include "engine/return_databank.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "protocol/listable_name.h"

namespace engine {

namespace {

// Returns the value when the request gives it; otherwise throws RequestFailure naming key.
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
    // The pairs bind to the request's optionals by reference, so no value is copied to check it.
    const std::pair<const char*, const std::optional<std::string>&> values[] = {
        {protocol::request_key::FromName, request.fromName},
        {protocol::request_key::FromPath, request.fromPath},
        {protocol::request_key::ToName, request.toName},
        {protocol::request_key::ToPath, request.toPath},
    };
    // The first value holding a NUL ends the check, and its key names it in the message.
    for (const auto& [key, value] : values) {
        if (value && value->find('\0') != std::string::npos)
            throw RequestFailure(std::string("its ") + key + " holds a NUL byte");
    }
    // The further paths are checked too, but the message cannot say which one.
    for (const std::string& path : request.morePaths) {
        if (path.find('\0') != std::string::npos)
            throw RequestFailure("one of its further paths holds a NUL byte");
    }
}

// Whether a copy or move is a job over several files: several sources, a folder, a move, or a choice
// that only the plan of a job can make.
bool isFolderJob(const Transfer& transfer, RemoteActions& remote)
{
    // These need no look at the source, so they are tested first; any one of them alone makes a
    // job.
    const protocol::Request& request = transfer.request;
    if (request.action == protocol::Action::Move || !transfer.moreFrom.empty() ||
        request.overwrite == protocol::OverwriteChoice::Skip || request.overwrite == protocol::OverwriteChoice::Older)
        return true;
    // A local source is a folder job only when the tree finds it as a directory; a missing source
    // falls through to the single copy, whose failure reports it.
    if (const auto* local = std::get_if<NodeLocation>(&transfer.from)) {
        const auto entry = local->tree->find(local->inTree());
        return entry && entry->type == platform::EntryType::Directory;
    }
    const auto& from = std::get<RemoteLocation>(transfer.from);
    try {
        // A remote source is statted on its machine through the link.
        const auto entry = remote.link().stat(from.machine, from.remotePath.text());
        return entry && entry->isDirectory;
    } catch (const RemoteFailure&) {
        return false; // the copy below tells what the machine refuses, in its words
    }
}

// Only Replace allows overwriting; every other choice maps to Never.
Replace replaceOf(const protocol::Request& request)
{
    return request.overwrite == protocol::OverwriteChoice::Replace ? Replace::Allowed : Replace::Never;
}

// A value of the request as a message shows it: control characters would break the message's line.
std::string shown(const std::optional<std::string>& value, const char* absent)
{
    // Missing and empty values both show the placeholder.
    if (!value || value->empty())
        return absent;
    std::string text = *value;
    // Each byte below 0x20 becomes '?', so "a", tab, "b" shows as "a?b".
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    return text;
}

// "Copy of C:\a\b.txt on node-a to C:\x on node-b": what a failed request set out to do, as it
// gave it. The request's number in the spool would say nothing: the spool reuses numbers.
std::string subjectOf(const protocol::Request& request, const std::string& toNode, const std::string& listed)
{
    const std::string to = shown(request.toPath, "(no path)") + " on " + shown(toNode, "(no node)");
    // E.g. one further path gives " and 1 more", and three give " and 3 more entries".
    const std::string more = request.morePaths.empty()
                                 ? ""
                                 : " and " + std::to_string(request.morePaths.size()) +
                                       (request.morePaths.size() == 1 ? " more" : " more entries");
    // The source node defaults to the target node, as prepare locates it.
    const std::string from = shown(request.fromPath, "(no path)") + more + " on " +
                             shown(request.fromName.value_or(toNode), "(no node)");
    switch (request.action) {
    case protocol::Action::CallDirectory:
        // A listing names the asked path, else the directory on show, else "C:".
        return "Listing of " + shown(request.toPath.value_or(listed), "C:") + " on " +
               shown(toNode, "(no node)");
    case protocol::Action::Copy:
        return "Copy of " + from + " to " + to;
    case protocol::Action::Rename:
        return "Rename of " + shown(request.fromPath, "(no path)") + " to " + to;
    case protocol::Action::Delete:
        return "Delete of " + shown(request.toPath, "(no path)") + more + " on " + shown(toNode, "(no node)");
    case protocol::Action::Compare:
        return "Compare of " + from + " with " + to;
    case protocol::Action::CompareFolders:
        return "Compare of the folders " + from + " and " + to;
    case protocol::Action::MakeDirectory:
        return "New folder " + to;
    case protocol::Action::Move:
        return "Move of " + from + " to " + to;
    case protocol::Action::SyncFolders:
        return "Sync of " + from + " with " + to;
    }
    // Reached only by an action value outside the cases above.
    return protocol::actionName(request.action);
}

// A folder the listing could not show could be neither opened nor deleted from the window.
void requireListableName(const AnyLocation& location)
{
    // The last path component, whether the location is local or remote.
    const std::string name = std::visit([](const auto& at) { return at.path.fileName(); }, location);
    // An empty name is let through; only a non-empty name that no listing could show is refused,
    // before anything is made.
    if (!name.empty() && !protocol::isListableName(name))
        throw RequestFailure("the name \"" + shown(name, "") +
                             "\" could not be shown in a listing; nothing was made");
}

} // namespace

RequestHandler::RequestHandler(NodeMap& nodes, FileActions& actions, RemoteActions& remote,
                               ListingBounds bounds)
    : m_nodes(nodes), m_actions(actions), m_remote(remote), m_bounds(bounds)
{
}

// Transfers run prepare, carryOut and followUp; all other actions run perform and then relist.
// WorkStopped is no runtime_error, so when carryOut lets it out it also leaves handle uncaught.
Answer RequestHandler::handle(const protocol::Request& request, ReturnDatabank& returnDatabank)
{
    // Read once before the work, so defaults and failure messages use the place on show when the
    // request came.
    const ShownPlace shown{returnDatabank.shownNode(), returnDatabank.shownDirectory()};
    Answer answer;
    try {
        if (isTransfer(request)) {
            const Transfer transfer = prepare(request, shown); // refuses NUL bytes itself
            // carryOut turns its own failures into a Failed answer, so only prepare's failures
            // reach the catch below.
            answer = carryOut(transfer, m_actions, m_remote);
            followUp(transfer, returnDatabank, answer);
            return answer;
        }
        refuseNulBytes(request);
        // perform writes a listing or a partial failure into answer and returns the directories it
        // changed.
        const std::vector<ChangedDirectory> changed = perform(request, returnDatabank, answer);
        relistIfShown(changed, returnDatabank, answer);
    } catch (const std::runtime_error& failure) {
        // RequestFailure and platform::Failure alike: the user is told, the engine goes on.
        return failed(request, shown, failure.what());
    }
    return answer;
}

// The target node defaults to the one on show; the message is the subject, then " failed: ", then
// the cause.
Answer RequestHandler::failed(const protocol::Request& request, const ShownPlace& shown, const std::string& what)
{
    const std::string toNode = request.toName.value_or(shown.node);
    Answer answer;
    answer.outcome = Outcome::Failed;
    answer.messageBox = MessageBox{subjectOf(request, toNode, shown.directory) + " failed: " + what, StopStyle, Title};
    return answer;
}

// These five go through prepare and carryOut; every other action goes to perform.
bool RequestHandler::isTransfer(const protocol::Request& request)
{
    return request.action == protocol::Action::Copy || request.action == protocol::Action::Move ||
           request.action == protocol::Action::Compare || request.action == protocol::Action::CompareFolders ||
           request.action == protocol::Action::SyncFolders;
}

// A single-file compare counts here only when both of its ends are local.
bool Transfer::readsContents() const
{
    // A compare of two folders lists whole trees: it runs on a worker so that listings go on meanwhile.
    return request.action == protocol::Action::Copy || request.action == protocol::Action::Move ||
           request.action == protocol::Action::CompareFolders || request.action == protocol::Action::SyncFolders ||
           (std::holds_alternative<NodeLocation>(from) && std::holds_alternative<NodeLocation>(to));
}

Transfer RequestHandler::prepare(const protocol::Request& request, const ShownPlace& shown)
{
    refuseNulBytes(request);
    // A missing ToName means the node on show, and a missing FromName means that target node.
    const std::string toNode = request.toName.value_or(shown.node);
    // FromPath and ToPath are both required; a missing one throws before anything is located.
    Transfer transfer{request,
                      subjectOf(request, toNode, shown.directory),
                      locate(request.fromName.value_or(toNode),
                             required(request.fromPath, protocol::request_key::FromPath)),
                      locate(toNode, required(request.toPath, protocol::request_key::ToPath)),
                      {},
                      {},
                      m_bounds};
    // Further sources are located on the source node too.
    for (const std::string& path : request.morePaths)
        transfer.moreFrom.push_back(locate(request.fromName.value_or(toNode), path));
    // Each remote end adds a share keyed by the host's folded case and the port, once per key, so
    // a transfer between two places on one machine takes a single share.
    for (const AnyLocation* end : {&transfer.from, &transfer.to}) {
        const auto* remote = std::get_if<RemoteLocation>(end);
        if (!remote)
            continue;
        MachineShare share{basics::foldedCase(remote->machine.host) + ":" + std::to_string(remote->machine.port),
                           remote->machine.transfersAtOnce};
        const bool counted = std::any_of(transfer.machines.begin(), transfer.machines.end(),
                                         [&](const MachineShare& one) { return one.machine == share.machine; });
        if (!counted)
            transfer.machines.push_back(std::move(share));
    }
    return transfer;
}

// Uses only its arguments and no handler state, so a Transfer can be carried out with whatever
// actions and remote objects are given.
Answer RequestHandler::carryOut(const Transfer& transfer, FileActions& actions, RemoteActions& remote)
{
    Answer answer;
    try {
        const auto* localFrom = std::get_if<NodeLocation>(&transfer.from);
        const auto* localTo = std::get_if<NodeLocation>(&transfer.to);
        // A file compare is answered with a message box: the local compare when both ends are
        // local, otherwise the remote one.
        if (transfer.request.action == protocol::Action::Compare) {
            answer.messageBox = MessageBox{localFrom && localTo ? actions.compare(*localFrom, *localTo)
                                                                : remote.compare(transfer.from, transfer.to),
                                           InformationStyle, "Compare"};
            return answer;
        }
        if (transfer.request.action == protocol::Action::CompareFolders) {
            const protocol::Request& request = transfer.request;
            // The right node is ToName, else the node the target was located on; the left node
            // falls back to it, as prepare did.
            const std::string rightNode =
                request.toName.value_or(std::visit([](const auto& at) { return at.node; }, transfer.to));
            const FolderCompare::Asked asked{transfer.from,
                                             transfer.to,
                                             request.fromName.value_or(rightNode),
                                             request.fromPath.value_or(""),
                                             rightNode,
                                             request.toPath.value_or(""),
                                             request.recursive,
                                             request.contents};
            answer.compare = std::make_shared<const protocol::CompareResult>(
                FolderCompare(remote, transfer.bounds, actions.hooks()).run(asked));
            return answer;
        }
        if (transfer.request.action == protocol::Action::SyncFolders) {
            const SyncJob::Asked asked{transfer.from,
                                       transfer.to,
                                       transfer.request.overwrite,
                                       transfer.request.emptyFolders,
                                       transfer.request.syncRows,
                                       transfer.compared ? transfer.compared
                                                         : std::make_shared<const ComparedRows>()};
            return SyncJob(actions, remote, transfer.bounds).run(asked, transfer.subject);
        }
        if (isFolderJob(transfer, remote)) {
            // The sources start with from and then the further sources; the flag after the target
            // says whether there were several, and the last flag whether it is a move.
            FolderJob::Asked asked{{transfer.from}, transfer.to, !transfer.moreFrom.empty(), transfer.request.overwrite,
                                 transfer.request.action == protocol::Action::Move};
            asked.sources.insert(asked.sources.end(), transfer.moreFrom.begin(), transfer.moreFrom.end());
            return FolderJob(actions, remote, transfer.bounds).run(asked, transfer.subject);
        }
        // A single entry: each of the four pairings of local and remote ends has its own call.
        const Replace replace = replaceOf(transfer.request);
        if (localFrom && localTo)
            actions.copy(*localFrom, *localTo, replace);
        else if (localFrom)
            remote.upload(*localFrom, std::get<RemoteLocation>(transfer.to), replace);
        else if (localTo)
            remote.download(std::get<RemoteLocation>(transfer.from), *localTo, replace);
        else
            remote.copy(std::get<RemoteLocation>(transfer.from), std::get<RemoteLocation>(transfer.to), replace);
    } catch (const std::runtime_error& failure) {
        // The failed answer quotes the subject prepare built, then the cause.
        answer.outcome = Outcome::Failed;
        answer.messageBox = MessageBox{transfer.subject + " failed: " + failure.what(), StopStyle, Title};
    }
    return answer;
}

void RequestHandler::followUp(const Transfer& transfer, ReturnDatabank& returnDatabank, Answer& answer)
{
    const protocol::Action action = transfer.request.action;
    // Compares are never followed up, nor is a failed answer without a summary; a failed job that
    // carries a summary still is.
    if (action == protocol::Action::Compare || action == protocol::Action::CompareFolders ||
        (answer.outcome != Outcome::Done && !answer.summary))
        return;
    try {
        if (action == protocol::Action::SyncFolders) {
            // A sync relists both folders themselves, since either side may have changed.
            relistIfShown({directoryOf(transfer.from, true), directoryOf(transfer.to, true)}, returnDatabank,
                          answer);
            return;
        }
        // Relists the target's parent always, the target itself when several sources went into it,
        // and the source's parent for a move.
        std::vector<ChangedDirectory> changed{directoryOf(transfer.to)};
        if (!transfer.moreFrom.empty())
            changed.push_back(directoryOf(transfer.to, true));
        if (action == protocol::Action::Move)
            changed.push_back(directoryOf(transfer.from));
        relistIfShown(changed, returnDatabank, answer);
    } catch (const std::runtime_error&) {
        // The target's directory is out of reach now: the window keeps what it shows.
    }
}

// Carries out the actions that are not transfers on the handler's own objects and returns the
// directories they changed, for relistIfShown.
std::vector<RequestHandler::ChangedDirectory>
RequestHandler::perform(const protocol::Request& request, ReturnDatabank& returnDatabank, Answer& answer)
{
    // A request without a node means the node of the listing on show (as "Lower" sends it).
    const std::string toNode = request.toName.value_or(returnDatabank.shownNode());
    switch (request.action) {
    case protocol::Action::CallDirectory: {
        const std::string shownDirectory = returnDatabank.shownDirectory();
        // The path asked, else the directory on show, else "C:" when nothing is shown.
        answer.listing =
            listing(locate(toNode, request.toPath.value_or(shownDirectory.empty() ? "C:" : shownDirectory)));
        return {};
    }
    case protocol::Action::Rename: {
        const AnyLocation from = locate(toNode, required(request.fromPath, protocol::request_key::FromPath));
        const AnyLocation to = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        // The parents of both ends are taken before the rename, so a move between folders relists
        // either one.
        std::vector<ChangedDirectory> changed{directoryOf(from), directoryOf(to)};
        // Both ends are on the one node named, so both are local or both remote.
        if (const auto* local = std::get_if<NodeLocation>(&from))
            m_actions.rename(*local, std::get<NodeLocation>(to), replaceOf(request));
        else
            m_remote.rename(std::get<RemoteLocation>(from), std::get<RemoteLocation>(to), replaceOf(request));
        return changed;
    }
    case protocol::Action::Delete: {
        // Only refuses a request without ToPath; the paths to delete come from requestPaths.
        required(request.toPath, protocol::request_key::ToPath);
        // Each entry on its own: one that cannot go keeps none of the others from going.
        std::vector<ChangedDirectory> changed;
        std::vector<std::string> failures;
        const std::vector<std::string> paths = protocol::requestPaths(request);
        // A failing entry is caught and kept, and the loop goes on to the next.
        for (const std::string& path : paths) {
            try {
                const AnyLocation entry = locate(toNode, path);
                // The parent is recorded before the remove and stays recorded even if the remove
                // fails.
                changed.push_back(directoryOf(entry));
                if (const auto* local = std::get_if<NodeLocation>(&entry))
                    m_actions.remove(*local);
                else
                    m_remote.remove(std::get<RemoteLocation>(entry));
            } catch (const std::runtime_error& failure) {
                failures.push_back(failure.what());
            }
        }
        // A single path that failed is thrown as it is, so the message is just its cause.
        if (failures.size() == 1 && paths.size() == 1)
            throw RequestFailure(failures.front());
        // E.g. 2 failures among 5 paths give "2 of 5 entries could not be deleted, the first:
        // <cause>", and the changed directories are still returned for relisting.
        if (!failures.empty())
            answer = failed(request, {returnDatabank.shownNode(), returnDatabank.shownDirectory()},
                            std::to_string(failures.size()) + " of " + std::to_string(paths.size()) +
                                " entries could not be deleted, the first: " + failures.front());
        return changed;
    }
    case protocol::Action::MakeDirectory: {
        const AnyLocation directory = locate(toNode, required(request.toPath, protocol::request_key::ToPath));
        // A name no listing could show is refused before the folder is made.
        requireListableName(directory);
        // The parent is taken before the new folder exists.
        const ChangedDirectory changed = directoryOf(directory);
        if (const auto* local = std::get_if<NodeLocation>(&directory))
            m_actions.makeDirectory(*local);
        else
            m_remote.makeDirectory(std::get<RemoteLocation>(directory));
        return {changed};
    }
    case protocol::Action::Copy:
    case protocol::Action::Move:
    case protocol::Action::Compare:
    case protocol::Action::CompareFolders:
    case protocol::Action::SyncFolders:
        // handle never sends these here.
        break; // transfers: see carryOut
    }
    return {};
}

// Both branches build the same Listing from node, path text, entries, leftOut and longNames,
// within m_bounds: the remote one lists through the machine, the local one through the node's
// tree.
std::shared_ptr<const Listing> RequestHandler::listing(const AnyLocation& directory)
{
    if (const auto* remote = std::get_if<RemoteLocation>(&directory)) {
        ListedDirectory listed = m_remote.list(*remote, m_bounds);
        return std::make_shared<const Listing>(Listing{remote->node, nodePathText(remote->path),
                                                       std::move(listed.entries), listed.leftOut,
                                                       listed.longNames});
    }
    const NodeLocation& local = std::get<NodeLocation>(directory);
    ListedDirectory listed = listDirectory(*local.tree, local.inTree(), describe(local), m_bounds);
    return std::make_shared<const Listing>(Listing{
        local.node, nodePathText(local.path), std::move(listed.entries), listed.leftOut, listed.longNames});
}

AnyLocation RequestHandler::locate(const std::string& node, const std::string& path)
{
    // The node's machine decides: with one, the path is located on the remote side; without one,
    // in the local tree.
    const Node found = m_nodes.find(node);
    const basics::WindowsPath parsed = parseNodePath(path);
    if (found.machine)
        return m_nodes.locateRemote(found, parsed);
    return m_nodes.locate(found, parsed);
}

// With itself the location names the directory, otherwise its parent; a remote one is named by
// node and path text, a local one by device and inode, or by an empty DirectoryId when the tree
// has no such directory.
RequestHandler::ChangedDirectory RequestHandler::directoryOf(const AnyLocation& location, bool itself)
{
    if (const auto* remote = std::get_if<RemoteLocation>(&location))
        return RemoteDirectory{remote->node, nodePathText(itself ? remote->path : remote->path.parent())};
    const NodeLocation& local = std::get<NodeLocation>(location);
    const auto directory = local.tree->find(itself ? local.inTree() : local.path.parent().components());
    return directory ? DirectoryId{directory->stat.device, directory->stat.inode} : DirectoryId{};
}

void RequestHandler::relistIfShown(const std::vector<ChangedDirectory>& changed,
                                   ReturnDatabank& returnDatabank, Answer& answer)
{
    const std::string node = returnDatabank.shownNode();
    const std::string directory = returnDatabank.shownDirectory();
    // When nothing changed, or no node or directory is on show, there is nothing to relist.
    if (changed.empty() || node.empty() || directory.empty())
        return;
    try {
        const AnyLocation shownLocation = locate(node, directory);
        ChangedDirectory shown;
        if (const auto* remote = std::get_if<RemoteLocation>(&shownLocation)) {
            shown = RemoteDirectory{remote->node, nodePathText(remote->path)};
        } else {
            const NodeLocation& local = std::get<NodeLocation>(shownLocation);
            const auto found = local.tree->find(local.inTree());
            // A shown local directory that the tree no longer finds is left as the window has it.
            if (!found)
                return;
            shown = DirectoryId{found->stat.device, found->stat.inode};
        }
        // Remote directories match by node, ignoring case, and by exact path; local ones match by
        // device and inode through the variant's equality, so two spellings of one local folder
        // still match.
        const auto sameDirectory = [&](const ChangedDirectory& one) {
            const auto* a = std::get_if<RemoteDirectory>(&one);
            const auto* b = std::get_if<RemoteDirectory>(&shown);
            if (a && b)
                return databank::equalsIgnoringCase(a->node, b->node) && a->path == b->path;
            return one == shown;
        };
        // Any match lists the directory on show into the answer; nothing else in the answer
        // changes.
        if (std::any_of(changed.begin(), changed.end(), sameDirectory))
            answer.listing = listing(shownLocation);
    } catch (const std::runtime_error&) {
        // The directory on show is gone or out of reach: the window keeps what it shows.
    } catch (const WorkStopped&) {
        // The engine stops while the machine keeps the listing waiting: the work done is answered.
    }
}

} // namespace engine

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/compare_rows.h"

namespace databank {
class Data;
}

namespace protocol {

// A request is a databank the window writes into the engine's input directory, one per action.
namespace request_key {
inline constexpr const char* ReturnFile = "ReturnFile"; // the return databank to answer into
inline constexpr const char* FromName = "FromName";     // the node the source lies on
inline constexpr const char* FromPath = "FromPath";     // the source path
inline constexpr const char* ToName = "ToName";         // the node the target lies on
inline constexpr const char* ToPath = "ToPath";         // the target path
inline constexpr const char* Overwrite = "Overwrite";   // what a Copy, Move or Rename does to a target that stands
inline constexpr const char* MoxAction = "moxAction";   // the action; written last
} // namespace request_key

// The longest request file the engine reads; a longer one is set aside unread.
inline constexpr std::size_t MaxRequestBytes = 64 * 1024;

enum class Action { CallDirectory, Copy, Rename, Delete, Compare, MakeDirectory, Move, CompareFolders, SyncFolders };

// What a request does to a target that stands already and differs from its source ("Overwrite").
enum class OverwriteChoice {
    Refuse,  // "No" (or absent): the request is refused, nothing is written
    Replace, // "Yes": replace it
    Skip, // leave it as it is and copy the rest
    Older // replace it only when it is older than its source
};

// "No", "Yes", "Skip", "Older".
const char* overwriteName(OverwriteChoice overwrite);

// One row of the request table.
struct ActionKeys
{
    Action action;
    const char* name;              // as "moxAction" gives it
    std::vector<const char*> keys; // the keys its requests carry, in the order they are written
};

// The request table: one row per action, in the order of Action.
const std::vector<ActionKeys>& requestTable();
// The action's name as "moxAction" gives it ("Call_Directory", "Copy", ...).
const char* actionName(Action action);

// One request. A key left unset is one the request does not carry and is not written; a key set to
// the empty text is still passed to Set, which then writes nothing for it. The engine reads an
// entry with an empty value as absent.
struct Request
{
    Action action = Action::CallDirectory;
    std::string returnFile;
    std::optional<std::string> fromName{};
    std::optional<std::string> fromPath{};
    std::optional<std::string> toName{};
    std::optional<std::string> toPath{};
    // The further paths of a request that names several: the sources of a Copy or Move after FromPath
    // ("FromPath2", "FromPath3", ...), the entries of a Delete after ToPath ("ToPath2", ...). A Copy
    // or Move with several sources puts each into the folder ToPath under its own name; with one
    // source, ToPath is the target itself.
    std::vector<std::string> morePaths{};
    // Written only once the user chose it; without it the engine never replaces an existing file.
    OverwriteChoice overwrite = OverwriteChoice::Refuse;
    // The entries of the folder compare and sync actions that follow the table's keys, in order.
    std::vector<std::pair<std::string, std::string>> moreEntries{};

    bool operator==(const Request&) const = default;
};

// The window's requests, one builder per command.
// The listing of directory on node; without a node the engine lists on the node on show.
Request listingRequest(std::string returnFile, std::optional<std::string> node, std::string directory);
// A copy of remotePath on remoteNode to localPath on localNode.
Request downloadRequest(std::string returnFile, std::string remoteNode, std::string remotePath,
                        std::string localNode, std::string localPath);
// A copy of localPath on localNode to remotePath on remoteNode.
Request uploadRequest(std::string returnFile, std::string localNode, std::string localPath,
                      std::string remoteNode, std::string remotePath);
// A copy, or a renaming, of fromPath to toPath, both on node.
Request remoteCopyRequest(std::string returnFile, std::string node, std::string fromPath, std::string toPath);
Request remoteRenameRequest(std::string returnFile, std::string node, std::string fromPath,
                            std::string toPath);
// The deletion of path on node.
Request deleteRequest(std::string returnFile, std::string node, std::string path);
// A move of fromPath on fromNode to toPath on toNode: a rename within one drive, else a copy and
// then the source's deletion.
Request moveRequest(std::string returnFile, std::string fromNode, std::string fromPath, std::string toNode,
                    std::string toPath);
// A new, empty directory at path on node.
Request makeDirectoryRequest(std::string returnFile, std::string node, std::string path);
// The engine's comparison of localPath on localNode with remotePath on remoteNode.
Request compareRequest(std::string returnFile, std::string localNode, std::string localPath,
                       std::string remoteNode, std::string remotePath);

struct SyncRows
{
    std::string leftNode, leftPath, rightNode, rightPath;
    OverwriteChoice overwrite = OverwriteChoice::Refuse;
    bool emptyFolders = true;
    std::vector<std::pair<CompareAction, std::string>> rows;
};
// One or more Sync_Folders requests (each at most MaxRequestBytes), rows in the order given, Nothing rows left out.
std::vector<Request> syncRequests(std::string returnFile, const SyncRows& rows);
// The compare request.
Request compareFoldersRequest(std::string returnFile, std::string leftNode, std::string leftPath, std::string rightNode,
                              std::string rightPath, bool recursive, bool contents);

// The entries a request is written as: the keys of its action's row that it sets, in the row's
// order (the further paths right after their first one, "Overwrite" only when not No), then
// "moxAction", last, so that a request file is complete exactly when it holds that key.
std::vector<std::pair<std::string, std::string>> requestEntries(const Request& request);
// The key of the n-th path (1, 2, ...) of a request whose first path has the key first: first itself
// for 1, else first followed by n ("FromPath2").
std::string serialPathKey(const char* first, std::size_t n);
// Whether the action takes further paths, and the key of its first one: FromPath for Copy and
// Move, ToPath for Delete; nullptr for the others.
const char* severalPathsKey(Action action);
// Every path a request names under its action's several-paths key, the first one first; empty
// when it names none.
std::vector<std::string> requestPaths(const Request& request);
// The bytes request takes as a file.
std::size_t requestBytes(const Request& request);
// request as one or more requests of at most maxBytes each, by its further paths: a selection too
// large for one request file becomes several jobs. A Copy or Move part left with one source names
// that source's own place in the folder ToPath as its target. A request that fits, or names no
// further paths, stays whole.
std::vector<Request> splitToFit(const Request& request, std::size_t maxBytes = MaxRequestBytes);

// Runs one step of a write made of several databank calls: directly, so that a failure ends the
// write, or skipping a step that fails.
using StepRunner = std::function<void(const std::function<void()>&)>;

// Writes request into a new numbered file of the engine's input directory ("VORN_MOX_Input" of the
// location databank), claimed first (Data::ClaimNumberedFile) so that two writers never share one,
// and gives that file's name. Each databank call is a step run by runStep: reading the directory,
// claiming the file, then one Set per entry. When a runner skips failed steps, a failed naming leaves
// the name empty, so nothing at all is written.
std::string writeRequest(databank::Data& data, const Request& request, const StepRunner& runStep);

// What the lines of a request file amount to.
struct ParsedRequest
{
    enum class State { Incomplete, Unparsable, Complete };
    State state = State::Incomplete;
    std::string reason; // why it is unparsable
    Request request;
    std::vector<std::pair<std::string, std::string>> entries; // every key and value, in file order
};

// Reads a request file's lines. A request is complete once its "moxAction" entry is there (the
// writer puts it last); until then it is incomplete, whatever its lines hold, since its writer may
// be in the middle of a line. A complete request is unparsable when a line is no entry, a key is
// unknown or given twice, the action is unknown, "Overwrite" is none of "No", "Yes", "Skip" and
// "Older", a further path's key belongs to no several-paths key of the action or comes without the
// one before it, or no "ReturnFile" says where to answer. Keys and those two values match regardless of case and blanks;
// an entry with an empty value counts as absent.
ParsedRequest parseRequest(const std::vector<std::string>& lines);
// Reads the request file at path (a Windows path). While its last line has no line end (CR, or CR
// LF) its writer may still be in the middle of that line, so it is incomplete, and so is a file that
// changed its length while it was read; otherwise it is parseRequest of its lines.
ParsedRequest readRequest(databank::Data& data, const std::string& path);

} // namespace protocol

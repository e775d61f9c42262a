#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/answer.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/remote_actions.h"
#include "engine/sync_job.h"
#include "engine/transfer_slots.h"
#include "protocol/request.h"

namespace engine {

class ReturnDatabank;

// What the return databank shows: the node and directory of the listing on show. Read on the
// engine's loop thread for work carried out elsewhere.
struct ShownPlace
{
    std::string node;
    std::string directory;
};

// A copy or a compare (of two files or two folders) with its ends found on their nodes: prepared on
// the engine's loop thread, carried out on any (it touches no databank).
struct Transfer
{
    protocol::Request request;
    std::string subject; // what a failure message says it set out to do
    AnyLocation from;
    AnyLocation to;
    std::vector<MachineShare> machines;             // the remote machines it reaches, each once
    std::vector<AnyLocation> moreFrom;              // the further sources of a job over several
    ListingBounds bounds;                           // what a folder job's walks take at most
    std::shared_ptr<const ComparedRows> compared{}; // a sync's: the compare's records of its rows

    // Whether it moves or reads file contents, or lists whole trees, and so runs on a worker: every
    // copy and move, a compare of two files of this host (remote files are compared by size and time
    // only), every compare of two folders and every sync.
    bool readsContents() const;
};

// Carries out one request on local and remote nodes alike and says what to answer. Every failure
// becomes a message box naming the action, the nodes and the paths, and the cause; after a change
// to the directory the return databank shows, the answer holds that directory's new listing.
class RequestHandler
{
  public:
    RequestHandler(NodeMap& nodes, FileActions& actions, RemoteActions& remote, ListingBounds bounds);

    Answer handle(const protocol::Request& request, ReturnDatabank& returnDatabank);

    // Copies and compares are prepared, carried out and followed up in three steps, so that the
    // middle one can run on a worker.
    static bool isTransfer(const protocol::Request& request);
    // Finds both ends. Throws what handle would turn into a failure (see failed).
    Transfer prepare(const protocol::Request& request, const ShownPlace& shown);
    // Carries the transfer out with actions of its own; a failure becomes the answer's message box.
    // WorkStopped goes through.
    static Answer carryOut(const Transfer& transfer, FileActions& actions, RemoteActions& remote);
    // After a copy: the new listing of the directory on show when the copy changed it.
    void followUp(const Transfer& transfer, ReturnDatabank& returnDatabank, Answer& answer);
    // The answer to a request that failed with what.
    static Answer failed(const protocol::Request& request, const ShownPlace& shown, const std::string& what);

    static constexpr const char* Title = "MOX engine";

  private:
    // A directory of this host as the host knows it (device and inode), whatever path led to it.
    using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;
    // A directory of a remote node, by the node and its path there (names are exact there).
    struct RemoteDirectory
    {
        std::string node;
        std::string path; // "C:\a"
        bool operator==(const RemoteDirectory&) const = default;
    };
    using ChangedDirectory = std::variant<DirectoryId, RemoteDirectory>;

    // The action's own work; gives the directories it changed.
    std::vector<ChangedDirectory> perform(const protocol::Request& request, ReturnDatabank& returnDatabank,
                                          Answer& answer);
    std::shared_ptr<const Listing> listing(const AnyLocation& directory);
    AnyLocation locate(const std::string& node, const std::string& path);
    // The directory holding location, or with itself the directory location is.
    ChangedDirectory directoryOf(const AnyLocation& location, bool itself = false);
    // The shown directory's new listing, when one of changed is that directory.
    void relistIfShown(const std::vector<ChangedDirectory>& changed, ReturnDatabank& returnDatabank,
                       Answer& answer);

    NodeMap& m_nodes;
    FileActions& m_actions;
    RemoteActions& m_remote;
    ListingBounds m_bounds;
};

} // namespace engine

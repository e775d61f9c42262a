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
#include "protocol/request.h"

namespace engine {

class ReturnDatabank;

// Carries out one request on local and remote nodes alike and says what to answer. Every failure
// becomes a message box naming the action, the nodes and the paths, and the cause; after a change
// to the directory the return databank shows, the answer holds that directory's new listing.
class RequestHandler
{
  public:
    RequestHandler(NodeMap& nodes, FileActions& actions, RemoteActions& remote);

    Answer handle(const protocol::Request& request, ReturnDatabank& returnDatabank);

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
    Listing listing(const AnyLocation& directory);
    AnyLocation locate(const std::string& node, const std::string& path);
    // The directory holding location.
    ChangedDirectory directoryOf(const AnyLocation& location);
    // The shown directory's new listing, when one of changed is that directory.
    void relistIfShown(const std::vector<ChangedDirectory>& changed, ReturnDatabank& returnDatabank,
                       Answer& answer);

    NodeMap& m_nodes;
    FileActions& m_actions;
    RemoteActions& m_remote;
};

} // namespace engine

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/answer.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "protocol/request.h"

namespace engine {

class ReturnDatabank;

// Carries out one request and says what to answer. Every failure becomes a message box naming the
// request and the cause; after a change to the directory the return databank shows, the answer
// holds that directory's new listing.
class RequestHandler
{
  public:
    RequestHandler(NodeMap& nodes, FileActions& actions);

    // number: the request file's name in the input directory, for the messages.
    Answer handle(const std::string& number, const protocol::Request& request,
                  ReturnDatabank& returnDatabank);

    static constexpr const char* Title = "MOX engine";

  private:
    // A directory as the host knows it (device and inode), whatever path led to it.
    using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;

    // The action's own work; gives the directories it changed.
    std::vector<DirectoryId> perform(const protocol::Request& request, ReturnDatabank& returnDatabank,
                                     Answer& answer);
    Listing listing(const std::string& node, const std::string& path);
    NodeLocation locate(const std::string& node, const std::string& path);
    // The directory holding location.
    DirectoryId directoryOf(const NodeLocation& location);
    // The shown directory's new listing, when one of changed is that directory.
    void relistIfShown(const std::vector<DirectoryId>& changed, ReturnDatabank& returnDatabank,
                       Answer& answer);

    NodeMap& m_nodes;
    FileActions& m_actions;
};

} // namespace engine

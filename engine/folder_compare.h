#pragma once

#include <string>

#include "engine/directory_listing.h"
#include "engine/remote_actions.h"
#include "engine/work_hooks.h"
#include "protocol/compare_rows.h"

namespace engine {

// A compare of two folders, each on a local drive or a remote machine: both are listed (a local one
// by a confined walk, a remote one by one recursive listing of the link), then paired and sorted in
// one go (compare_pairing.h). With contents asked and both folders local, the bytes of each pair of
// files of one size and time are compared too, the stop asked between blocks.
//
// Runs on a transfer's worker; it writes nothing: the engine writes the result.
class FolderCompare
{
  public:
    struct Asked
    {
        AnyLocation left;
        AnyLocation right;
        // The sides as the request names them, for the result.
        std::string leftNode, leftPath, rightNode, rightPath;
        bool recursive = true;
        bool contents = false;
    };

    FolderCompare(RemoteActions& remote, ListingBounds bounds, WorkHooks hooks);

    // Throws RequestFailure when a side is missing or no folder, when a listing is refused or holds
    // more than the bounds take, and WorkStopped on a stop.
    protocol::CompareResult run(const Asked& asked);

    // The bytes read from each file at a time between two looks at the stop.
    static constexpr std::size_t BlockSize = 1 << 20;

  private:
    RemoteActions& m_remote;
    ListingBounds m_bounds;
    WorkHooks m_hooks;
};

} // namespace engine

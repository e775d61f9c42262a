#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/answer.h"
#include "engine/directory_listing.h"
#include "engine/remote_actions.h"
#include "protocol/compare_rows.h"
#include "protocol/request.h"

namespace databank {
class Data;
}

namespace engine {

// The records of the last compare for the paths a sync names, by path in folded case ("\"-joined as
// the compare wrote them). Read on the engine's loop thread; the worker only looks at them.
using ComparedRows = std::map<std::string, protocol::CompareRow>;

// The records of the compare databank at compareFile for the rows request (a Sync_Folders) names.
// Throws RequestFailure "The folders were not compared: compare them again." when that databank is
// missing or unfinished or compared other folders than the request's.
std::shared_ptr<const ComparedRows> comparedRowsFor(databank::Data& data, const std::string& compareFile,
                                                    const protocol::Request& request);

// Whether a row may be carried out: its entries as the compare recorded them and as they stand now
// (nothing where an entry is missing). A copy needs its source as recorded (a folder still a folder,
// a file of the same size and time) and its target as recorded, or still missing where the compare saw
// none; a deletion needs its entry as recorded.
bool rowStillAsCompared(protocol::CompareAction action, const protocol::CompareRow& recorded,
                        const std::optional<protocol::CompareSide>& leftNow,
                        const std::optional<protocol::CompareSide>& rightNow);

// A sync of two compared folders, as one job: each row named is checked against its record and the
// disk, and those no longer as compared are refused and named. Then the copies of the rest go each
// way through FolderJob, one job per folder of their sources (plan, staging, partial names, nothing
// replaced without the choice to), folders made as the user chose; then the deletions, files first,
// and a folder only once it is empty. Runs on a transfer's worker with the transfer's own actions.
class SyncJob
{
  public:
    struct Asked
    {
        AnyLocation left;
        AnyLocation right;
        protocol::OverwriteChoice choice = protocol::OverwriteChoice::Refuse;
        bool emptyFolders = true;
        std::vector<std::pair<protocol::CompareAction, std::string>> rows;
        std::shared_ptr<const ComparedRows> compared;
    };

    SyncJob(FileActions& actions, RemoteActions& remote, ListingBounds bounds);

    // Carries the sync out; throws WorkStopped on a stop. The answer counts what became of the rows
    // and names the first that changed and the first failures.
    Answer run(const Asked& asked, const std::string& subject);

    // The rows refused for a change that an answer and a state name at most.
    static constexpr std::size_t ChangedNamed = 10;

  private:
    FileActions& m_actions;
    RemoteActions& m_remote;
    ListingBounds m_bounds;
};

} // namespace engine

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/answer.h"
#include "engine/directory_listing.h"
#include "engine/remote_actions.h"
#include "protocol/request.h"

namespace engine {

// The entry at relative (components joined by "/", as a TreeItem's path) below the folder at; at
// itself for an empty relative.
AnyLocation locationBelow(const AnyLocation& at, const std::string& relative);

// What an answer says of a job's files besides those copied: ", 2 identical left, 1 failed", ...;
// empty when there is nothing more to say.
std::string jobCountsText(const JobSummary& summary);

// A copy or move of several sources or of whole folders, as one job: every source and the target are
// walked first and the plan sorts each file (transfer_plan.h); a plan with conflicts and no choice for
// them stops before anything is written. Then:
// - into a local drive, a folder that is new at the target is built in a hidden staging folder beside
//   it (recorded in the partials record before it exists, its files put on disk in one go) and moved
//   into place whole; into a folder that stands, each file goes through its own partial file, as a
//   single copy does;
// - into a remote machine, the files are sent by one transfer of the link into a hidden staging folder
//   beside the target (from this host: from a staging folder of the engine's own, where each file is a
//   further link of the file opened beneath its node, or a copy), then a new folder is moved into place
//   whole and an existing one file by file, each target looked at just before its move;
// - from a remote machine into a local drive, the files are fetched into the engine's staging first.
// A stop, a cancel or a failure leaves every older version as it was and only hidden staging, which
// the next start removes. The outcome is found by looking at the target again, file by file.
//
// Runs on a transfer's worker with the transfer's own actions.
class FolderJob
{
  public:
    // What a request asks of the job: its sources, all on one node; target: with one source the target
    // itself, with several the folder they go into under their own names.
    struct Asked
    {
        std::vector<AnyLocation> sources;
        AnyLocation target;
        bool severalSources = false;
        protocol::OverwriteChoice choice = protocol::OverwriteChoice::Refuse;
        bool move = false; // each source file deleted once its target is whole
    };

    FolderJob(FileActions& actions, RemoteActions& remote, ListingBounds bounds);

    // Carries the job out. Throws RequestFailure for what stops the whole job before any file is
    // written (a source or the target's folder missing, a bound passed) and WorkStopped on a stop; the
    // answer says what became of each file, or, for conflicts without a choice, which they are.
    Answer run(const Asked& asked, const std::string& subject);

    // The first failures an answer names.
    static constexpr std::size_t FailuresNamed = 5;

  private:
    FileActions& m_actions;
    RemoteActions& m_remote;
    ListingBounds m_bounds;
};

} // namespace engine

#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "protocol/request_states.h"

namespace databank {
class Data;
}

namespace engine_link {

// The window's side of the engine's request states: reading them, and cancelling a request.
class TransferLink
{
  public:
    explicit TransferLink(databank::Data& data);

    // The states as the engine last wrote them; nothing when no engine has written any, they cannot
    // be read now, or they have not changed since the last reading that gave them (the file's metadata says
    // so), so that a poll costs one look at the file while nothing moves.
    std::optional<protocol::RequestStates> readIfChanged();

    // Cancels a request that waits or runs. A waiting one is taken out of the input directory, when
    // its file there still holds that request (the spool reuses numbers); in any case its id goes to
    // the cancel databank, which stops it should the engine have started it meanwhile. Throws
    // platform::Failure when the cancel cannot be written.
    void cancel(const protocol::RequestState& request);

  private:
    // The input directory's file of the engine's own named name; empty when no input directory is
    // named.
    std::string besideInput(const char* name);
    bool fileHolds(const std::string& path, const protocol::RequestState& request);

    databank::Data& m_data;
    std::optional<platform::FileStat> m_readStat;
};

// Tells, reading after reading of the states, which requests have finished (done, failed or
// cancelled) since the reading before. What had finished before the window first looked is no news:
// a finished request counts when it was seen waiting or running, or when it is newer than the first
// reading (its id at or above that reading's NextId); a first look that finds no states counts
// every request as newer.
class FinishWatch
{
  public:
    // Takes a reading (nothing when the states were not read: none written, not readable, or not
    // changed since) and gives the requests that finished since the reading before, oldest first.
    std::vector<protocol::RequestState> newlyFinished(const std::optional<protocol::RequestStates>& reading);

  private:
    bool m_looked = false;
    std::uint64_t m_firstNew = 0;
    std::set<std::uint64_t> m_seen;       // the ids of the reading before
    std::set<std::uint64_t> m_unfinished; // those of them that waited or ran
};

// What the status bar says of a finished request: "Download of a.txt finished", "Upload of a.txt
// failed", "Delete of a.txt cancelled". A copy is a download when its target lies on localNode, an
// upload when its source does, and a duplicate when both lie on one node; the file named is the
// source's, or the target's when there is no source.
std::string finishedText(const protocol::RequestState& request, const std::string& localNode);

// What the Transfers window shows of a request, in plain English.
// Whether the request moves or changes files (a listing does not, and is not shown).
bool isTransfer(const protocol::RequestState& request);
// "C:\a\b.txt on node-a"; the path alone when no node is named.
std::string locationText(const std::string& node, const std::string& path);
// "850 B", "12.3 KB", "4.5 MB", "1.2 GB".
std::string bytesText(std::uint64_t bytes);
// "850 B/s", "12.3 KB/s", "4.5 MB/s"; empty for no speed.
std::string speedText(double bytesPerSecond);
// The time a running transfer has left at its speed: "12 s", "4 min 5 s"; empty when it cannot tell.
std::string timeLeftText(std::uint64_t done, std::uint64_t total, double bytesPerSecond);
// "Waiting", "Running", "Done", "Failed: <reason>", "Cancelled". A job says more: running, the bytes
// done of all and the file in progress ("Running: 1.2 MB of 4.5 MB, now docs/a.txt"); finished, what
// came of its files ("Done: 8 copied, 2 skipped"; "Failed: 3 copied, 2 failed. <reason>", the reason
// naming the first failures; the first conflicts by name).
std::string outcomeText(const protocol::RequestState& request);
// How far a transfer has got, 0 to 100; 100 once done.
int percentDone(const protocol::RequestState& request);
// The progress bar's text: "45%"; for a running job the files too, "3 of 10 files, 45%".
std::string progressText(const protocol::RequestState& request);
// Whether the window offers to cancel the request: it waits or runs.
bool isCancellable(const protocol::RequestState& request);

} // namespace engine_link

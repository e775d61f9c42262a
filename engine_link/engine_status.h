#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace databank {
class Data;
}

namespace engine_link {

// What the window can tell of the engine from the files it leaves, at one look.
struct EngineState
{
    bool running = false;
    // The requests in the input directory that no engine has taken yet.
    int waitingRequests = 0;
    // How long the oldest of them has waited, in whole seconds; nothing when none waits.
    std::optional<std::int64_t> oldestWaitSeconds;
    // Since when no engine runs, as far as the window knows: the look that first found it gone
    // after one that found it running, or, when it never ran while the window looked, the last
    // change of the engine's log (it writes "stopped" there as it ends). Nothing when the engine
    // runs or nothing tells.
    std::optional<basics::DateTime> stoppedSince;
    // The engine's lock is held, but not by an engine of this user (its lock file names no process of
    // this user that runs): another program took it, and no engine of ours can start. running is
    // false then.
    bool lockHeldElsewhere = false;
    // No lock is held, yet requests are taken and answered: an engine that follows the protocol
    // without taking our locks. running is false then.
    bool answering = false;
};

// Looks at the engine's files. An engine holds kernel locks on its input directory and on
// "mox-engine.lock" beside it; a look tests them with a shared lock given back at once
// (platform::File::lockedElsewhere), which an engine that starts at that instant waits out, so a
// look never keeps an engine from starting. A lock counts as an engine's when the lock file names a
// running process of this user (the engine writes its number there). The input directory tells how
// many requests wait and since when. Without a lock, a request seen waiting at one look and gone at
// the next while the return databank changed tells of an engine that answers all the same; it is
// taken to answer until a request waits longer than UnansweredSeconds.
class EngineWatch
{
  public:
    static constexpr std::int64_t UnansweredSeconds = 10;

    explicit EngineWatch(databank::Data& data);

    // One look. Guarded: what cannot be read counts as absent (no engine, no request).
    EngineState look();

  private:
    enum class LockHolder { None, Engine, Other };
    // Requests waiting by name, each as the file system recorded it.
    using Waiting = std::map<std::string, platform::FileStat>;

    LockHolder lockHolder(const std::string& inputDirectory);
    Waiting countWaiting(const std::string& inputDirectory, EngineState& state);
    // Whether requests were taken and answered since the last look, with no lock held.
    bool answeredSinceLastLook(const Waiting& waiting);
    std::optional<basics::DateTime> lastWordOfEngine(const std::string& inputDirectory);

    databank::Data& m_data;
    bool m_seenRunning = false;
    std::optional<basics::DateTime> m_stoppedSince;
    Waiting m_waitingSeen;
    std::optional<platform::FileStat> m_returnSeen;
    bool m_answering = false;
};

// The status bar's texts, in plain English.
// The engine's state at the moment now. requestJustWritten: a request was written a moment ago, so
// the text says whether it waits for an engine.
std::string engineStatusText(const EngineState& state, const basics::DateTime& now, bool requestJustWritten);
// The node and directory of the listing on show.
std::string listingPlaceText(const std::string& node, const std::string& directory);
// The status bar's place while the listing of a node just picked has not come.
std::string awaitedListingText(const std::string& node);
// The status bar's place when the engine answered with a message while that listing was awaited.
std::string missingListingText(const std::string& node);
// What the log and the status bar say of a flag of the return databank that could not be set.
std::string flagNotSetText(const std::string& flag, const std::string& returnFile, const std::string& cause);
// A span of whole seconds: "12 s", "4 min 5 s", "2 h 5 min".
std::string durationText(std::int64_t seconds);
// The total of a listing's entries while it is still read.
inline constexpr std::int64_t UnknownTotal = -1;
// A refresh that has put shown of total entries into the lists; empty once all are in.
std::string fillProgressText(std::int64_t shown, std::int64_t total);

} // namespace engine_link

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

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
};

// Looks at the engine's files. An engine holds kernel locks on its input directory and on
// "mox-engine.lock" beside it; a look tests them with a shared lock given back at once
// (platform::File::lockedElsewhere), which an engine that starts at that instant waits out, so a
// look never keeps an engine from starting. The input directory tells how many requests wait and
// since when.
class EngineWatch
{
  public:
    explicit EngineWatch(databank::Data& data);

    // One look. Guarded: what cannot be read counts as absent (no engine, no request).
    EngineState look();

  private:
    bool engineRunning(const std::string& inputDirectory);
    void countWaiting(const std::string& inputDirectory, EngineState& state);
    std::optional<basics::DateTime> lastWordOfEngine(const std::string& inputDirectory);

    databank::Data& m_data;
    bool m_seenRunning = false;
    std::optional<basics::DateTime> m_stoppedSince;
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
// A refresh that has put shown of total entries into the lists; empty once all are in.
std::string fillProgressText(std::int64_t shown, std::int64_t total);

} // namespace engine_link

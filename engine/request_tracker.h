#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "basics/said_once.h"
#include "engine/work_hooks.h"
#include "platform/file_system.h"
#include "protocol/request.h"
#include "protocol/request_states.h"

namespace databank {
class Data;
}

namespace engine {

class EngineLog;

// The states databank (protocol/request_states.h), which shows the window every request the engine
// has seen, by id, and the cancels the window asks for there. A request gets an id of its own when
// first shown; the counter is carried across restarts in the databank, since the spool reuses its
// numbers. Which request an id stands for is the request book's to know (request_book.h). Writes
// are throttled to one per WriteIntervalSeconds: a change made meanwhile (a request's end included)
// is written by the next call of flush once the interval is over, never dropped.
class RequestTracker
{
  public:
    static constexpr double WriteIntervalSeconds = 0.25;
    // How often a running copy looks at the cancel databank.
    static constexpr double CancelCheckIntervalSeconds = 0.2;
    // Finished requests kept in the databank; older ones are dropped.
    static constexpr std::size_t FinishedKept = 200;

    // Reads the counter and the finished requests of an earlier run; requests that were waiting or
    // running then are dropped: the book shows them afresh (with new ids) while their files wait.
    RequestTracker(databank::Data& data, EngineLog& log, std::string statesPath, std::string cancelPath);

    // Shows the request read from spool number in phase (waiting or running); gives its new id.
    std::uint64_t add(const std::string& number, const protocol::Request& request,
                      protocol::RequestPhase phase);
    // The request id starts running; false when the databank has no such request.
    bool run(std::uint64_t id);
    // The running request id was cut short by the engine's stop: it waits again.
    void wait(std::uint64_t id);
    // The request id ends (done, failed with reason, or cancelled).
    // job: what a job over several files came to.
    void end(std::uint64_t id, protocol::RequestPhase phase, const std::string& reason = "",
             const std::optional<protocol::JobOutcome>& job = std::nullopt);
    // The running request id's progress; the speed, when the reporter gives none, is the average
    // since it started running. True when a write is due.
    bool progress(std::uint64_t id, const TransferProgress& progress);
    // Whether the window asks to cancel the request id (looked up at most every
    // CancelCheckIntervalSeconds).
    bool cancelWanted(std::uint64_t id);
    // Writes when something changed and the interval is over (or now, with force). A failure is
    // logged (once until it changes) and the write tried again later.
    void flush(bool force = false);
    // Seconds until flush would write what changed; nothing when nothing waits to be written. A
    // write that failed is tried again after the interval.
    std::optional<double> writeDueIn() const;

  private:
    protocol::RequestState* find(std::uint64_t id);
    const std::vector<std::uint64_t>& cancels();
    bool due(double last, double interval) const;

    databank::Data& m_data;
    EngineLog& m_log;
    std::string m_statesPath;
    std::string m_cancelPath;
    protocol::RequestStates m_states;          // in order of id
    std::deque<std::uint64_t> m_finishedOrder; // finished ids, oldest end first
    std::map<std::uint64_t, double> m_runningSince; // by id, on the monotonic clock
    bool m_dirty = false;
    std::optional<double> m_lastWrite;
    basics::SaidOnce m_writeTrouble;
    std::optional<double> m_lastCancelLook;
    std::optional<platform::FileStat> m_cancelStat;
    std::vector<std::uint64_t> m_cancels;
};

} // namespace engine

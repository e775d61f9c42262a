#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/work_hooks.h"
#include "platform/file_system.h"
#include "protocol/request.h"
#include "protocol/request_states.h"

namespace databank {
class Data;
}

namespace engine {

class EngineLog;
class RequestSpool;

// The state of every request the engine has seen, published in the states databank for the window
// (protocol/request_states.h), and the cancels the window asks for. Each request gets an id of its
// own when first seen complete; the counter is carried across restarts in the databank, since the
// spool reuses its numbers. Writes are throttled to one per WriteIntervalSeconds: a change made
// meanwhile (a request's end included) is written by the next call of flush or progress once the
// interval is over, never dropped.
class RequestTracker
{
  public:
    static constexpr double WriteIntervalSeconds = 0.25;
    // How often a running copy looks at the cancel databank.
    static constexpr double CancelCheckIntervalSeconds = 0.2;
    // Finished requests kept in the databank; older ones are dropped.
    static constexpr std::size_t FinishedKept = 200;

    // Reads the counter and the finished requests of an earlier run; requests that were waiting or
    // running then are seen afresh (with new ids) as long as their files still wait.
    RequestTracker(databank::Data& data, RequestSpool& spool, EngineLog& log, std::string statesPath,
                   std::string cancelPath);

    // Brings the waiting requests up to date with the spool's numbers (in waiting): a new complete
    // request is read and shown waiting; a waiting one whose file is gone, or replaced by another,
    // was taken back by the window and is cancelled.
    void refreshWaiting(const std::vector<std::string>& waiting);
    // Whether the window asks to cancel the waiting request number (looked up at most every
    // CancelCheckIntervalSeconds).
    bool cancelWanted(const std::string& number);
    // The request read from number's file (as stat shows it) starts running; gives its id.
    std::uint64_t start(const std::string& number, const platform::FileStat& stat,
                        const protocol::Request& request);
    // The running request's progress; the speed, when the reporter gives none, is the average since
    // the request started. Writes when due, after looking at the spool for new waiting requests.
    void progress(const TransferProgress& progress);
    // Whether the window asks to cancel the running request; asked between the blocks of a copy.
    bool cancelRequested();
    // The request of number ends (done, failed with reason, or cancelled). Its file, should it still
    // stand in the spool unchanged, is not seen as a new request.
    void finish(const std::string& number, protocol::RequestPhase phase, const std::string& reason = "");
    // The running request number was cut short by the engine's stop: it waits again.
    void interrupt(const std::string& number);
    // Writes when something changed and the interval is over (or now, with force). A failure is
    // logged (once until it changes) and the write tried again later.
    void flush(bool force = false);

  private:
    struct Live
    {
        std::uint64_t id = 0;
        platform::FileStat stat;
    };

    protocol::RequestState* find(std::uint64_t id);
    protocol::RequestState& add(const std::string& number, const protocol::Request& request,
                                protocol::RequestPhase phase);
    void finishId(std::uint64_t id, protocol::RequestPhase phase, const std::string& reason);
    const std::vector<std::uint64_t>& cancels();
    bool due(double last, double interval) const;
    std::optional<platform::FileStat> statOf(const std::string& number);

    databank::Data& m_data;
    RequestSpool& m_spool;
    EngineLog& m_log;
    std::string m_statesPath;
    std::string m_cancelPath;
    protocol::RequestStates m_states;                       // in order of id
    std::deque<std::uint64_t> m_finishedOrder;              // finished ids, oldest end first
    std::map<std::string, Live> m_live;                     // spool number -> waiting or running request
    std::map<std::string, platform::FileStat> m_answered;   // finished requests whose files still stand
    std::map<std::string, platform::FileStat> m_incomplete; // requests read as incomplete, as they stood
    std::optional<std::string> m_running;                   // the running request's number
    double m_runningSince = 0;
    bool m_dirty = false;
    std::optional<double> m_lastWrite;
    std::string m_writeTrouble;
    std::optional<double> m_lastCancelLook;
    std::optional<platform::FileStat> m_cancelStat;
    std::vector<std::uint64_t> m_cancels;
};

} // namespace engine

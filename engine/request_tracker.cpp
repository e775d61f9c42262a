/*
 * Keeps the states of the requests the engine knows, waiting, running or among the latest
 * finished, in a list sorted by id, writes them to the states file, and reads the cancel file to
 * learn which requests should stop. add hands out ids; run, wait and end move a request between
 * phases, and progress records its figures. Each change marks the states dirty, and flush writes
 * them at most once per write interval unless forced. find's binary search relies on the sort,
 * which holds because add appends ever larger ids.
 */
#include "engine/request_tracker.h"

#include <algorithm>

#include "databank/data.h"
#include "engine/engine_log.h"
#include "platform/clock.h"
#include "platform/failure.h"

namespace engine {

using protocol::RequestPhase;

RequestTracker::RequestTracker(databank::Data& data, EngineLog& log, std::string statesPath,
                               std::string cancelPath)
    : m_data(data), m_log(log), m_statesPath(std::move(statesPath)), m_cancelPath(std::move(cancelPath))
{
    // Only finished requests of the earlier run are kept, yet nextId rises past every id read, so
    // no id is handed out twice: nextId 5 with a request id 9 read gives 10.
    try {
        const protocol::RequestStates earlier = protocol::readStates(m_data, m_statesPath);
        m_states.nextId = earlier.nextId;
        for (const protocol::RequestState& request : earlier.requests) {
            m_states.nextId = std::max(m_states.nextId, request.id + 1);
            if (protocol::isFinished(request.phase))
                m_states.requests.push_back(request);
        }
    } catch (const platform::Failure& failure) {
        m_log.write(std::string("the request states of an earlier run could not be read: ") + failure.what());
    }
    // Sorting lets find search by id, and m_finishedOrder then lists the oldest first so that end
    // drops those first.
    std::sort(m_states.requests.begin(), m_states.requests.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const protocol::RequestState& request : m_states.requests)
        m_finishedOrder.push_back(request.id);
    // Those that were waiting or running are gone from the list: the file says so at once.
    m_dirty = true;
}

std::uint64_t RequestTracker::add(const std::string& number, const protocol::Request& request,
                                  RequestPhase phase)
{
    protocol::RequestState state;
    // Ids only grow, so appending keeps the list sorted.
    state.id = m_states.nextId++;
    state.spoolNumber = number;
    state.action = protocol::actionName(request.action);
    state.toNode = request.toName.value_or("");
    state.toPath = request.toPath.value_or("");
    if (request.fromPath) {
        state.fromPath = *request.fromPath;
        // Without a node of its own the source lies on the target's node, as the engine reads it.
        state.fromNode = request.fromName.value_or(state.toNode);
    }
    state.phase = phase;
    m_dirty = true;
    m_states.requests.push_back(std::move(state));
    return m_states.requests.back().id;
}

bool RequestTracker::run(std::uint64_t id)
{
    protocol::RequestState* state = find(id);
    if (!state)
        return false;
    state->phase = RequestPhase::Running;
    // The start time lets progress work out a rate when the transfer gives none.
    m_runningSince[id] = m_data.services().clock.monotonicSeconds();
    m_dirty = true;
    return true;
}

void RequestTracker::wait(std::uint64_t id)
{
    m_runningSince.erase(id);
    if (protocol::RequestState* state = find(id)) {
        state->phase = RequestPhase::Waiting;
        // A request sent back to waiting loses its figures, so no old count shows while it waits.
        state->bytesDone = state->bytesTotal = 0;
        state->bytesPerSecond = 0;
        state->filesDone = state->filesTotal = 0;
        state->currentFile.clear();
        m_dirty = true;
    }
}

void RequestTracker::end(std::uint64_t id, RequestPhase phase, const std::string& reason,
                         const std::optional<protocol::JobOutcome>& job)
{
    m_runningSince.erase(id);
    protocol::RequestState* state = find(id);
    if (!state)
        return;
    state->phase = phase;
    state->reason = reason;
    state->bytesDone = state->bytesTotal = 0;
    state->bytesPerSecond = 0;
    state->filesDone = state->filesTotal = 0;
    state->currentFile.clear();
    state->job = job;
    m_dirty = true;
    // Once more than FinishedKept requests have ended, the one that ended earliest leaves the list
    // and is no longer written or found.
    m_finishedOrder.push_back(id);
    while (m_finishedOrder.size() > FinishedKept) {
        const std::uint64_t oldest = m_finishedOrder.front();
        m_finishedOrder.pop_front();
        std::erase_if(m_states.requests, [&](const auto& request) { return request.id == oldest; });
    }
}

bool RequestTracker::progress(std::uint64_t id, const TransferProgress& progress)
{
    protocol::RequestState* state = find(id);
    if (!state)
        return false;
    state->bytesDone = progress.bytesDone;
    state->bytesTotal = progress.bytesTotal;
    state->filesDone = progress.filesDone;
    state->filesTotal = progress.filesTotal;
    state->currentFile = progress.currentFile;
    const auto since = m_runningSince.find(id);
    const double elapsed =
        since == m_runningSince.end() ? 0 : m_data.services().clock.monotonicSeconds() - since->second;
    // The transfer's own rate wins; otherwise bytes over time since run, e.g. 50,000,000 bytes
    // after 10 s gives 5,000,000 per second, and 0 without a start time.
    state->bytesPerSecond = progress.bytesPerSecond > 0 ? progress.bytesPerSecond
                            : elapsed > 0               ? static_cast<double>(progress.bytesDone) / elapsed
                                                        : 0;
    m_dirty = true;
    // True tells the caller a write is due; it is true before any write has been made.
    return !m_lastWrite || due(*m_lastWrite, WriteIntervalSeconds);
}

bool RequestTracker::cancelWanted(std::uint64_t id)
{
    const std::vector<std::uint64_t>& wanted = cancels();
    return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
}

void RequestTracker::flush(bool force)
{
    // A failed write leaves m_dirty and m_lastWrite as they were, so the next flush tries again.
    if (!m_dirty || (!force && m_lastWrite && !due(*m_lastWrite, WriteIntervalSeconds)))
        return;
    try {
        protocol::writeStates(m_data, m_statesPath, m_states);
        m_dirty = false;
        m_lastWrite = m_data.services().clock.monotonicSeconds();
        m_writeTrouble.clear();
    } catch (const platform::Failure& failure) {
        const std::string text = std::string("the request states could not be written: ") + failure.what();
        if (m_writeTrouble.shouldSay(text))
            m_log.write(text);
    }
}

protocol::RequestState* RequestTracker::find(std::uint64_t id)
{
    const auto found = std::lower_bound(
        m_states.requests.begin(), m_states.requests.end(), id,
        [](const protocol::RequestState& state, std::uint64_t wanted) { return state.id < wanted; });
    // Null for an id never added or already dropped from the finished ones.
    return found != m_states.requests.end() && found->id == id ? &*found : nullptr;
}

const std::vector<std::uint64_t>& RequestTracker::cancels()
{
    platform::Clock& clock = m_data.services().clock;
    // Between looks the cached list answers, so cancelWanted can be called often without touching
    // the file.
    if (m_lastCancelLook && !due(*m_lastCancelLook, CancelCheckIntervalSeconds))
        return m_cancels;
    m_lastCancelLook = clock.monotonicSeconds();
    try {
        const std::optional<platform::FileStat> stat = m_data.services().files.ordinaryFileStat(m_cancelPath);
        if (!stat) {
            m_cancels.clear();
        } else if (stat != m_cancelStat) {
            m_cancels = protocol::readCancels(m_data, m_cancelPath);
        }
        m_cancelStat = stat;
        // A cancel of a request no longer waiting or running has nothing left to do.
        std::vector<std::uint64_t> stale;
        for (const std::uint64_t id : m_cancels) {
            const protocol::RequestState* state = find(id);
            if (!state || protocol::isFinished(state->phase))
                stale.push_back(id);
        }
        // Stale ids are dropped from the file as well as from the cached list.
        if (!stale.empty()) {
            protocol::dropCancels(m_data, m_cancelPath, stale);
            std::erase_if(m_cancels, [&](std::uint64_t id) {
                return std::find(stale.begin(), stale.end(), id) != stale.end();
            });
        }
    } catch (const platform::Failure&) {
        // Looked at again after the interval; until then the cancels read last hold.
    }
    return m_cancels;
}

std::optional<double> RequestTracker::writeDueIn() const
{
    if (!m_dirty)
        return std::nullopt;
    // While writes fail, the next attempt is reported a full interval away rather than at once.
    if (m_writeTrouble.troubled())
        return WriteIntervalSeconds;
    if (!m_lastWrite)
        return 0.0;
    // With the last write at 100 s, a 2 s interval and the clock at 101.5 s this gives 0.5; once
    // overdue it gives 0.
    return std::max(0.0, *m_lastWrite + WriteIntervalSeconds - m_data.services().clock.monotonicSeconds());
}

bool RequestTracker::due(double last, double interval) const
{
    return m_data.services().clock.monotonicSeconds() - last >= interval;
}

} // namespace engine

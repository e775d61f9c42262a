#include "engine/request_tracker.h"

#include <algorithm>
#include <set>

#include "databank/data.h"
#include "engine/engine_log.h"
#include "engine/request_spool.h"
#include "platform/clock.h"
#include "platform/failure.h"

namespace engine {

namespace {

using protocol::RequestPhase;

// The same request file, unchanged: a complete request is never written to again, so a new file
// under the number, or a change to this one, is another request. The inode change time is left
// out, as the spool's own comparison does.
bool sameRequestFile(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.inode == b.inode && a.device == b.device && a.length == b.length &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

} // namespace

RequestTracker::RequestTracker(databank::Data& data, RequestSpool& spool, EngineLog& log,
                               std::string statesPath, std::string cancelPath)
    : m_data(data), m_spool(spool), m_log(log), m_statesPath(std::move(statesPath)),
      m_cancelPath(std::move(cancelPath))
{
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
    std::sort(m_states.requests.begin(), m_states.requests.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const protocol::RequestState& request : m_states.requests)
        m_finishedOrder.push_back(request.id);
    // Those that were waiting or running are gone from the list: the file says so at once.
    m_dirty = true;
}

void RequestTracker::refreshWaiting(const std::vector<std::string>& waiting)
{
    const std::set<std::string> present(waiting.begin(), waiting.end());
    for (auto live = m_live.begin(); live != m_live.end();) {
        if (live->first != m_running && !present.contains(live->first)) {
            finishId(live->second.id, RequestPhase::Cancelled, "");
            m_log.write("request " + live->first + " was taken back before it was carried out");
            live = m_live.erase(live);
        } else {
            ++live;
        }
    }
    std::erase_if(m_answered, [&](const auto& answered) { return !present.contains(answered.first); });
    std::erase_if(m_incomplete, [&](const auto& incomplete) { return !present.contains(incomplete.first); });

    for (const std::string& number : waiting) {
        if (number == m_running)
            continue;
        const std::optional<platform::FileStat> stat = statOf(number);
        if (!stat)
            continue; // gone meanwhile: the next look says so
        if (const auto answered = m_answered.find(number); answered != m_answered.end()) {
            if (sameRequestFile(answered->second, *stat))
                continue;
            m_answered.erase(answered);
        }
        if (const auto live = m_live.find(number); live != m_live.end()) {
            if (sameRequestFile(live->second.stat, *stat))
                continue;
            finishId(live->second.id, RequestPhase::Cancelled, "");
            m_live.erase(live);
        }
        // What the engine will not read, or has read as incomplete since its last change, waits unread.
        const auto incomplete = m_incomplete.find(number);
        if (stat->length > RequestSpool::MaxRequestBytes ||
            (incomplete != m_incomplete.end() && sameRequestFile(incomplete->second, *stat)))
            continue;
        try {
            const protocol::ParsedRequest parsed = protocol::readRequest(m_data, m_spool.pathOf(number));
            if (parsed.state == protocol::ParsedRequest::State::Complete) {
                m_live[number] = {add(number, parsed.request, RequestPhase::Waiting).id, *stat};
                m_incomplete.erase(number);
            } else {
                m_incomplete[number] = *stat;
            }
        } catch (const platform::Failure&) {
            // Unreadable now: the engine's own pass logs what keeps it waiting.
        }
    }
}

bool RequestTracker::cancelWanted(const std::string& number)
{
    const auto live = m_live.find(number);
    if (live == m_live.end())
        return false;
    const std::vector<std::uint64_t>& wanted = cancels();
    return std::find(wanted.begin(), wanted.end(), live->second.id) != wanted.end();
}

std::uint64_t RequestTracker::start(const std::string& number, const platform::FileStat& stat,
                                    const protocol::Request& request)
{
    m_answered.erase(number);
    const auto live = m_live.find(number);
    protocol::RequestState* state = nullptr;
    if (live != m_live.end() && sameRequestFile(live->second.stat, stat)) {
        state = find(live->second.id);
    } else if (live != m_live.end()) {
        finishId(live->second.id, RequestPhase::Cancelled, "");
    }
    if (!state)
        state = &add(number, request, RequestPhase::Running);
    state->phase = RequestPhase::Running;
    m_live[number] = {state->id, stat};
    m_running = number;
    m_runningSince = m_data.services().clock.monotonicSeconds();
    m_dirty = true;
    return state->id;
}

void RequestTracker::progress(const TransferProgress& progress)
{
    if (!m_running)
        return;
    const auto live = m_live.find(*m_running);
    protocol::RequestState* state = live == m_live.end() ? nullptr : find(live->second.id);
    if (!state)
        return;
    state->bytesDone = progress.bytesDone;
    state->bytesTotal = progress.bytesTotal;
    const double elapsed = m_data.services().clock.monotonicSeconds() - m_runningSince;
    state->bytesPerSecond = progress.bytesPerSecond > 0 ? progress.bytesPerSecond
                            : elapsed > 0               ? static_cast<double>(progress.bytesDone) / elapsed
                                                        : 0;
    m_dirty = true;
    if (m_lastWrite && !due(*m_lastWrite, WriteIntervalSeconds))
        return;
    try {
        refreshWaiting(m_spool.waiting());
    } catch (const platform::Failure&) {
        // The input directory cannot be listed now; the pass after this request logs why.
    }
    flush();
}

bool RequestTracker::cancelRequested()
{
    return m_running && cancelWanted(*m_running);
}

void RequestTracker::finish(const std::string& number, RequestPhase phase, const std::string& reason)
{
    if (m_running == number)
        m_running.reset();
    const auto live = m_live.find(number);
    if (live == m_live.end())
        return;
    finishId(live->second.id, phase, reason);
    if (phase != RequestPhase::Cancelled)
        m_answered[number] = live->second.stat;
    m_live.erase(live);
}

void RequestTracker::interrupt(const std::string& number)
{
    const auto live = m_live.find(number);
    if (m_running != number || live == m_live.end())
        return;
    m_running.reset();
    if (protocol::RequestState* state = find(live->second.id)) {
        state->phase = RequestPhase::Waiting;
        state->bytesDone = state->bytesTotal = 0;
        state->bytesPerSecond = 0;
        m_dirty = true;
    }
}

void RequestTracker::flush(bool force)
{
    if (!m_dirty || (!force && m_lastWrite && !due(*m_lastWrite, WriteIntervalSeconds)))
        return;
    try {
        protocol::writeStates(m_data, m_statesPath, m_states);
        m_dirty = false;
        m_lastWrite = m_data.services().clock.monotonicSeconds();
        m_writeTrouble.clear();
    } catch (const platform::Failure& failure) {
        const std::string text = std::string("the request states could not be written: ") + failure.what();
        if (text != m_writeTrouble)
            m_log.write(text);
        m_writeTrouble = text;
    }
}

protocol::RequestState* RequestTracker::find(std::uint64_t id)
{
    const auto found = std::lower_bound(
        m_states.requests.begin(), m_states.requests.end(), id,
        [](const protocol::RequestState& state, std::uint64_t wanted) { return state.id < wanted; });
    return found != m_states.requests.end() && found->id == id ? &*found : nullptr;
}

protocol::RequestState& RequestTracker::add(const std::string& number, const protocol::Request& request,
                                            RequestPhase phase)
{
    protocol::RequestState state;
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
    return m_states.requests.back();
}

void RequestTracker::finishId(std::uint64_t id, RequestPhase phase, const std::string& reason)
{
    protocol::RequestState* state = find(id);
    if (!state)
        return;
    state->phase = phase;
    state->reason = reason;
    state->bytesDone = state->bytesTotal = 0;
    state->bytesPerSecond = 0;
    m_dirty = true;
    m_finishedOrder.push_back(id);
    while (m_finishedOrder.size() > FinishedKept) {
        const std::uint64_t oldest = m_finishedOrder.front();
        m_finishedOrder.pop_front();
        std::erase_if(m_states.requests, [&](const auto& request) { return request.id == oldest; });
    }
}

const std::vector<std::uint64_t>& RequestTracker::cancels()
{
    platform::Clock& clock = m_data.services().clock;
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
            if (std::none_of(m_live.begin(), m_live.end(),
                             [&](const auto& live) { return live.second.id == id; }))
                stale.push_back(id);
        }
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

bool RequestTracker::due(double last, double interval) const
{
    return m_data.services().clock.monotonicSeconds() - last >= interval;
}

std::optional<platform::FileStat> RequestTracker::statOf(const std::string& number)
{
    try {
        return m_data.services().files.ordinaryFileStat(m_spool.pathOf(number));
    } catch (const platform::Failure&) {
        return std::nullopt;
    }
}

} // namespace engine

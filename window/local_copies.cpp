/*
 * Runs each local copy on its own std::thread and reports it as a protocol request state. start()
 * files a Running record under a fresh id and launches carryOut(), which drives LocalFileCopy::run
 * through the record's atomics and then queues end() onto the object's thread. end() joins the
 * thread, turns the record's outcome into Done, Failed or Cancelled, keeps that state among the
 * finished ones and emits finished(). states() merges the live records, their speeds computed from
 * the clock, with the finished states kept.
 */
#include "window/local_copies.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/failure.h"
#include "protocol/request.h"
#include "window/local_files.h"

namespace window {

struct LocalCopies::Running
{
    // Filled in by start() and moved out by end(); the copy's thread never reads it.
    protocol::RequestState state; // the window's thread's
    double startedAt = 0;
    // The thread's own until it ends; gone, with its hidden copy, before the window hears of the end.
    std::unique_ptr<LocalFileCopy> copy;
    // Stored by the thread after each block and read by states() on the window's thread, hence
    // atomic.
    std::atomic<std::uint64_t> bytesDone{0};
    // Set by cancel() or stopAll(); LocalFileCopy::run asks it between blocks.
    std::atomic<bool> stop{false};
    // Written by the thread before it ends, read once it has been joined.
    bool placed = false;
    std::optional<std::string> failure;
    std::thread thread;
};

LocalCopies::LocalCopies(platform::Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

LocalCopies::~LocalCopies()
{
    // Every thread is asked to stop before any is joined, so all copies wind down together rather
    // than one after another; end() never runs for these, so finished is not emitted for them.
    stopAll();
    for (auto& [id, copy] : m_running)
        copy->thread.join();
}

std::uint64_t LocalCopies::start(std::unique_ptr<LocalFileCopy> copy, const std::string& from,
                                 const std::string& to)
{
    const std::uint64_t id = m_nextId++;
    auto running = std::make_unique<Running>();
    running->state.id = id;
    running->state.action = protocol::actionName(protocol::Action::Copy);
    running->state.fromPath = from;
    running->state.toPath = to;
    running->state.phase = protocol::RequestPhase::Running;
    // Read before the copy is moved into the record: the source's length when it was opened.
    running->state.bytesTotal = copy->length();
    running->startedAt = m_clock.monotonicSeconds();
    running->copy = std::move(copy);
    // The raw pointer stays valid while the record sits in m_running, which it leaves only in
    // end() after the join, or in the failure path below.
    Running* record = running.get();
    m_running.emplace(id, std::move(running));
    try {
        record->thread = std::thread([this, record, id] { carryOut(*record, id); });
    } catch (const std::system_error& failure) {
        // No thread to be had: the copy, its hidden file deleted, goes unstarted.
        m_running.erase(id);
        throw platform::Failure(platform::FailureKind::Io,
                                std::string("Cannot start the copy: ") + failure.what());
    }
    return id;
}

void LocalCopies::carryOut(Running& record, std::uint64_t id)
{
    try {
        // placed is true only when run() moved the copy into place; a stop gives false and a throw
        // leaves it false, so end() can tell the three outcomes apart.
        record.placed = record.copy->run([&record](std::uint64_t done) { record.bytesDone = done; },
                                         [&record] { return record.stop.load(); });
    } catch (const std::exception& failure) {
        // The file system's failures in their words, and a lack of memory for the block.
        record.failure = failure.what();
    }
    // Dropped on this thread, so the hidden file is deleted before end() reports the outcome.
    record.copy.reset();
    // Queued so that end() runs on the object's thread, the only one that touches m_running.
    QMetaObject::invokeMethod(
        this, [this, id] { end(id); }, Qt::QueuedConnection);
}

void LocalCopies::end(std::uint64_t id)
{
    const auto found = m_running.find(id);
    if (found == m_running.end())
        return;
    // Taken out of the map before the join; the join waits only for the thread to return from
    // carryOut, which has already posted this call.
    const std::unique_ptr<Running> copy = std::move(found->second);
    m_running.erase(found);
    copy->thread.join();
    protocol::RequestState state = std::move(copy->state);
    // A finished state carries no byte counts or speed; only running entries report progress.
    state.bytesDone = 0;
    state.bytesTotal = 0;
    state.bytesPerSecond = 0;
    // placed is checked first; a copy neither placed nor failed was stopped.
    if (copy->placed) {
        state.phase = protocol::RequestPhase::Done;
    } else if (copy->failure) {
        state.phase = protocol::RequestPhase::Failed;
        state.reason = *copy->failure;
    } else {
        state.phase = protocol::RequestPhase::Cancelled;
    }
    m_finished.push_back(state);
    // Only the newest FinishedKept states stay: the 201st drops the oldest.
    if (m_finished.size() > FinishedKept)
        m_finished.erase(m_finished.begin());
    emit finished(state);
}

bool LocalCopies::holds(std::uint64_t id) const
{
    // A linear search of at most FinishedKept finished states.
    return m_running.contains(id) || std::any_of(m_finished.begin(), m_finished.end(),
                                                 [&](const auto& state) { return state.id == id; });
}

void LocalCopies::cancel(std::uint64_t id)
{
    if (const auto found = m_running.find(id); found != m_running.end())
        found->second->stop = true;
}

void LocalCopies::stopAll()
{
    for (auto& [id, copy] : m_running)
        copy->stop = true;
}

std::size_t LocalCopies::running() const
{
    return m_running.size();
}

std::vector<protocol::RequestState> LocalCopies::states() const
{
    std::vector<protocol::RequestState> states;
    states.reserve(m_running.size() + m_finished.size());
    // One clock reading for all rows, so their speeds refer to the same moment.
    const double now = m_clock.monotonicSeconds();
    for (const auto& [id, copy] : m_running) {
        protocol::RequestState state = copy->state;
        state.bytesDone = copy->bytesDone;
        const double elapsed = now - copy->startedAt;
        // Average speed since the start: 50,000,000 bytes after 2 seconds gives 25,000,000 bytes
        // per second; zero while no time has passed.
        state.bytesPerSecond = elapsed > 0 ? static_cast<double>(state.bytesDone) / elapsed : 0;
        states.push_back(std::move(state));
    }
    // Running copies come out in id order, which is start order since ids only grow.
    states.insert(states.end(), m_finished.begin(), m_finished.end());
    return states;
}

} // namespace window

/*
 * Runs one piece of work on a thread of its own, giving it hooks that check a stop flag and store
 * its latest progress under m_mutex. The worker stores an answer or a thrown exception under the
 * same mutex and only then sets m_ended, which the owning loop polls before it calls result.
 */
#include "engine/running_transfer.h"

#include <utility>

#include "engine/request_failure.h"

namespace engine {

RunningTransfer::RunningTransfer(Work work, std::function<bool()> stopRequested)
    : m_thread([this, work = std::move(work), stopRequested = std::move(stopRequested)] {
          run(work, stopRequested);
      })
{
}

RunningTransfer::~RunningTransfer()
{
    // The flag is set before the join, so the work is asked to stop before the destructor waits on
    // a thread that still uses this object.
    m_stop = true;
    wait();
}

void RunningTransfer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void RunningTransfer::run(const Work& work, const std::function<bool()>& stopRequested)
{
    WorkHooks hooks;
    hooks.stopRequested = [this, &stopRequested] { return m_stop || stopRequested(); };
    hooks.progress = [this](const TransferProgress& progress) {
        const std::lock_guard lock(m_mutex);
        m_progress = progress;
    };
    try {
        Answer answer = work(hooks);
        const std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    } catch (const WorkStopped&) {
        // Nothing to answer: the request waits again, or is cancelled.
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_thrown = std::current_exception();
    }
    // This is set last, after the answer or the exception is stored, so a result() after ended()
    // sees it. After WorkStopped both stay empty, and result gives nothing.
    m_ended = true;
}

std::optional<TransferProgress> RunningTransfer::takeProgress()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_progress, std::nullopt);
}

std::optional<Answer> RunningTransfer::result()
{
    const std::lock_guard lock(m_mutex);
    if (m_thrown)
        std::rethrow_exception(m_thrown);
    return m_answer;
}

} // namespace engine

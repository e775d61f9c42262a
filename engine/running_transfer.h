#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/answer.h"
#include "engine/work_hooks.h"

namespace engine {

// One transfer carried out on a thread of its own. The engine's loop starts it, takes its progress,
// tells it to stop and collects its answer once it has ended; the work itself only ever sees its
// hooks, which read and write this object alone: the loop stays the one writer of the shared files.
class RunningTransfer
{
  public:
    // The work is carried out with hooks whose stop check says true once stop() was called or
    // stopRequested (asked on the worker thread: what it reads must outlive this object) says so.
    using Work = std::function<Answer(const WorkHooks&)>;
    RunningTransfer(Work work, std::function<bool()> stopRequested);
    // Stops the work and waits for its thread.
    ~RunningTransfer();
    RunningTransfer(const RunningTransfer&) = delete;
    RunningTransfer& operator=(const RunningTransfer&) = delete;

    void stop() { m_stop = true; }
    // Waits until the work has ended.
    void wait();
    // The progress reported since the last call, if any.
    std::optional<TransferProgress> takeProgress();
    bool ended() const { return m_ended; }
    // Once ended: the answer, or nothing when the work stopped half way (WorkStopped); rethrows
    // anything else the work threw.
    std::optional<Answer> result();

  private:
    void run(const Work& work, const std::function<bool()>& stopRequested);

    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ended = false;
    std::mutex m_mutex;
    std::optional<TransferProgress> m_progress;
    std::optional<Answer> m_answer;
    std::exception_ptr m_thrown;
    std::thread m_thread; // last: started once everything it uses stands
};

} // namespace engine

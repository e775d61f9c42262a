#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "protocol/request_states.h"

namespace platform {
class Clock;
}

namespace window {

class LocalFileCopy;

// The local pane's copies, each carried out on a thread of its own, so that a large file keeps the
// window answering. Their states read as the engine's requests do, for the Transfers window's rows:
// a "Copy" from one local path to another, with its bytes, speed and outcome. A copy's thread
// touches only its LocalFileCopy and two atomics of its record; the records, their states and the
// signals belong to the window's thread, which hears of each end through its event queue.
class LocalCopies : public QObject
{
    Q_OBJECT

  public:
    // The copies' ids, far above any the engine gives, so that both share the Transfers window.
    static constexpr std::uint64_t FirstId = std::uint64_t{1} << 62;
    // How many finished copies their states keep, the newest.
    static constexpr std::size_t FinishedKept = 200;

    LocalCopies(platform::Clock& clock, QObject* parent);
    // Stops every copy that runs and waits for its thread, which deletes its hidden copy: no target is
    // left half written, and the wait lasts one block at most.
    ~LocalCopies() override;

    // Starts copy of from to to (as the user typed them) on a thread of its own; gives its id.
    std::uint64_t start(std::unique_ptr<LocalFileCopy> copy, const std::string& from, const std::string& to);
    // Whether id names one of these copies, running or finished.
    bool holds(std::uint64_t id) const;
    // Asks the copy id to stop; it ends, cancelled, once its thread sees that between two blocks.
    void cancel(std::uint64_t id);
    // Asks every copy that runs to stop: the window closes.
    void stopAll();
    // How many copies run, their ends not yet heard.
    std::size_t running() const;
    // The running copies, oldest first, then the finished ones kept, as request states.
    std::vector<protocol::RequestState> states() const;

  signals:
    // A copy ended: done, failed (its reason the failure's words) or cancelled.
    void finished(const protocol::RequestState& state);

  private:
    struct Running;

    // The copy's thread: the bytes moved, the hidden copy gone unless it took the target's name, and
    // the window's thread told of the end.
    void carryOut(Running& record, std::uint64_t id);
    // The window's thread hears that the copy id's thread has ended.
    void end(std::uint64_t id);

    platform::Clock& m_clock;
    std::uint64_t m_nextId = FirstId;
    std::map<std::uint64_t, std::unique_ptr<Running>> m_running;
    std::vector<protocol::RequestState> m_finished; // oldest first
};

} // namespace window

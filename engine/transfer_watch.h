#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/work_hooks.h"

namespace platform {
class Clock;
}

namespace engine {

// The bounds of one transfer through the remote link, laid over the hooks it is carried out with: the
// transfer is stopped once no byte has moved for a set time, or once more bytes have moved (or stand
// in the file it writes) than its source had when it was looked at. A server may stall a read for
// ever, or serve an entry without end that it lists as empty; either would hold a worker or fill the
// disk. The link only sees a stop; the caller asks the watch afterwards whether it was the watch's.
class TransferWatch
{
  public:
    enum class Breach {
        None,
        NoProgress, // no byte moved for the limit
        Grown,      // more bytes than the source had
    };

    // writtenSize, when given, tells the size of the file the transfer writes (nothing while there is
    // none); it is looked at whenever the stop check is asked. The clock is read on the thread that
    // calls the hooks.
    TransferWatch(const WorkHooks& outer, platform::Clock& clock, std::chrono::seconds noProgressLimit,
                  std::uint64_t sourceSize, std::function<std::optional<std::uint64_t>()> writtenSize = {});
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // The hooks to carry the transfer out with.
    const WorkHooks& hooks() const { return m_hooks; }
    // Why the watch stopped the transfer, if it did; None as well when the outer hooks asked for the
    // stop first, which then stands as a stop.
    Breach breach() const { return m_outerStopped ? Breach::None : m_breach; }
    // Looks at the written file once more, for a transfer that ended before a stop check saw it grow.
    bool grownPastSource();

  private:
    bool stopRequested();
    void seeBytes(std::uint64_t bytes);

    const WorkHooks& m_outer;
    platform::Clock& m_clock;
    const double m_limitSeconds;
    const std::uint64_t m_sourceSize;
    const std::function<std::optional<std::uint64_t>()> m_writtenSize;
    std::uint64_t m_mostBytes = 0;
    double m_lastMoved;
    bool m_outerStopped = false;
    Breach m_breach = Breach::None;
    WorkHooks m_hooks;
};

} // namespace engine

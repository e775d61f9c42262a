/*
 * Bounds one transfer by wrapping its hooks: each progress report and stop check feeds the largest
 * byte count seen, from the report or the written file's size. A rise restarts the no-progress
 * clock, and passing the source's size marks Grown. The stop check answers true for any breach,
 * and an outer stop is noted apart so it is not reported as the watch's.
 */
#include "engine/transfer_watch.h"

#include <utility>

#include "platform/clock.h"

namespace engine {

TransferWatch::TransferWatch(const WorkHooks& outer, platform::Clock& clock,
                             std::chrono::seconds noProgressLimit, std::uint64_t sourceSize,
                             std::function<std::optional<std::uint64_t>()> writtenSize)
    : m_outer(outer), m_clock(clock), m_limitSeconds(static_cast<double>(noProgressLimit.count())),
      m_sourceSize(sourceSize), m_writtenSize(std::move(writtenSize)), m_lastMoved(clock.monotonicSeconds())
{
    // These lambdas capture this, so the watch must outlive every use of hooks().
    m_hooks.stopRequested = [this] { return stopRequested(); };
    m_hooks.progress = [this](const TransferProgress& progress) {
        seeBytes(progress.bytesDone);
        m_outer.progress(progress);
    };
}

void TransferWatch::seeBytes(std::uint64_t bytes)
{
    if (bytes > m_mostBytes) {
        m_mostBytes = bytes;
        m_lastMoved = m_clock.monotonicSeconds();
    }
    if (m_mostBytes > m_sourceSize && m_breach == Breach::None)
        m_breach = Breach::Grown;
}

bool TransferWatch::stopRequested()
{
    if (m_outer.stopRequested()) {
        m_outerStopped = true;
        return true;
    }
    if (m_writtenSize) {
        if (const std::optional<std::uint64_t> written = m_writtenSize())
            seeBytes(*written);
    }
    // A breach once set is kept: a stall seen first stays NoProgress even if bytes later pass the
    // source.
    if (m_breach == Breach::None && m_clock.monotonicSeconds() - m_lastMoved > m_limitSeconds)
        m_breach = Breach::NoProgress;
    return m_breach != Breach::None;
}

bool TransferWatch::grownPastSource()
{
    if (m_writtenSize) {
        if (const std::optional<std::uint64_t> written = m_writtenSize())
            seeBytes(*written);
    }
    return m_breach == Breach::Grown;
}

} // namespace engine

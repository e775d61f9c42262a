#include <algorithm>
#include <cstdint>

#include <time.h>

#include "platform/file_system.h"

namespace platform {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t nanosecondsOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    return seconds * nanosecondsPerSecond + nanoseconds;
}

// File times are taken from the kernel's coarse clock, which advances once per tick: a change made a
// moment after another may get the very same time. Twice the tick, and never less than 10 ms, leaves
// room for a tick that comes late.
std::int64_t tickWindow()
{
    static const std::int64_t window = [] {
        timespec resolution{};
        clock_getres(CLOCK_REALTIME_COARSE, &resolution);
        return std::max<std::int64_t>(2 * nanosecondsOf(resolution.tv_sec, resolution.tv_nsec), 10'000'000);
    }();
    return window;
}

} // namespace

bool FileSystem::timesSettled(const FileStat& stat)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Times without any fraction come from a file system that keeps whole seconds (two on some).
    const bool wholeSeconds = stat.modifiedNanoseconds == 0 && stat.changedNanoseconds == 0;
    const std::int64_t window = wholeSeconds ? 2 * nanosecondsPerSecond : tickWindow();
    // The change time moves with every change of content and with every change of the modification
    // time, so it is the later of the two unless a program sets the modification time ahead.
    const std::int64_t latest = std::max(nanosecondsOf(stat.modifiedSeconds, stat.modifiedNanoseconds),
                                         nanosecondsOf(stat.changedSeconds, stat.changedNanoseconds));
    return latest + window < nanosecondsOf(now.tv_sec, now.tv_nsec);
}

} // namespace platform

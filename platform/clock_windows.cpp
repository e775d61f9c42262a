/*
 * The Windows half of the clock. localDateTime goes through _localtime64_s, the wall clock through
 * the precise system file time, and monotonic time through the performance counter.
 */
#include "platform/clock.h"

#include <ctime>

#include "platform/host_calls_windows.h"

namespace platform {

basics::DateTime localDateTime(std::int64_t secondsSinceEpoch)
{
    const __time64_t moment = secondsSinceEpoch;
    std::tm local{};
    // Unlike localtime_r, the result comes first and the moment second.
    _localtime64_s(&local, &moment);
    return {
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

// The precise system time, in the file times' own units.
std::int64_t SystemClock::nanosecondsSinceEpoch() const
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // FILETIME holds its 64-bit count in two 32-bit halves, joined here with the high half shifted
    // up 32 bits.
    return nanosecondsOfFileTime(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

double SystemClock::monotonicSeconds() const
{
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Ticks over ticks per second: a counter of 30'000'000 at 10'000'000 per second gives 3.0 s.
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace platform

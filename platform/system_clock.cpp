/*
 * Reads the system clocks for SystemClock: the wall-clock time broken into local calendar fields,
 * the seconds since local midnight, and a monotonic count for measuring intervals.
 */
#include <ctime>

#include "platform/clock.h"

namespace platform {

namespace {

timespec readClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

} // namespace

DateTime SystemClock::now() const
{
    const timespec now = readClock(CLOCK_REALTIME);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so the additions give the calendar year and a
    // month from 1 to 12.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     now.tv_nsec};
}

float SystemClock::secondsSinceMidnight() const
{
    const DateTime time = now();
    // Summed in double before narrowing: 13:30:15.5 gives 46800 + 1800 + 15 + 0.5 = 48615.5.
    return static_cast<float>(time.hour * 3600 + time.minute * 60 + time.second +
                              static_cast<double>(time.nanosecond) / 1e9);
}

double SystemClock::monotonicSeconds() const
{
    const timespec now = readClock(CLOCK_MONOTONIC);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace platform

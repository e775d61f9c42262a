/*
 * The POSIX half of the clock. localDateTime goes through localtime_r, and the wall and monotonic
 * clocks through clock_gettime.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

timespec readClock(clockid_t clock)
{
    timespec now{};
    // The result is not checked: a failed read leaves the zero-initialised time.
    clock_gettime(clock, &now);
    return now;
}

} // namespace

basics::DateTime localDateTime(std::int64_t secondsSinceEpoch)
{
    const std::time_t moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&moment, &local);
    // tm counts years from 1900 and months from 0. The nanosecond stays 0 for now() to fill.
    return {
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

std::int64_t SystemClock::nanosecondsSinceEpoch() const
{
    const timespec now = readClock(CLOCK_REALTIME);
    // 5 s and 250'000'000 ns give 5'250'000'000.
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

double SystemClock::monotonicSeconds() const
{
    const timespec now = readClock(CLOCK_MONOTONIC);
    // The same reading gives 5.25; only differences between readings mean anything.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace platform

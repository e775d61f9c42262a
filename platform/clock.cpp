/*
 * SystemClock's calendar readings and its pause. now() and secondsSinceMidnight() build on the
 * host's nanosecondsSinceEpoch() and localDateTime(): the nanosecond count is split into whole
 * seconds for the calendar date and a remainder for the fraction.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

} // namespace

basics::DateTime SystemClock::now() const
{
    const std::int64_t nanoseconds = nanosecondsSinceEpoch();
    basics::DateTime local = localDateTime(nanoseconds / nanosecondsPerSecond);
    // The remainder fills the field localDateTime leaves 0: 5'250'000'000 ns gives second 5 of the
    // calendar and nanosecond 250'000'000.
    local.nanosecond = nanoseconds % nanosecondsPerSecond;
    return local;
}

float SystemClock::secondsSinceMidnight() const
{
    const basics::DateTime time = now();
    // The sum is taken in double and only then narrowed. Near 86'400 a float keeps steps of about
    // 8 ms.
    return static_cast<float>(time.hour * 3600 + time.minute * 60 + time.second +
                              static_cast<double>(time.nanosecond) / 1e9);
}

void SystemClock::pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace platform

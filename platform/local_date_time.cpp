/*
 * Turns seconds since the epoch into a local DateTime with localtime_r. tm counts years from 1900
 * and months from 0, and nanoseconds are always 0.
 */
#include <ctime>

#include "platform/clock.h"

namespace platform {

DateTime localDateTime(std::int64_t secondsSinceEpoch)
{
    const std::time_t moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&moment, &local);
    return {
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

} // namespace platform

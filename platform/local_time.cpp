/*
 * Converts seconds since the epoch into a local DateTime with localtime_r, passing nanoseconds
 * through unchanged. tm counts years from 1900 and months from 0, which the two additions undo.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

DateTime localTimeOf(std::int64_t secondsSinceEpoch, std::int64_t nanoseconds)
{
    const std::time_t moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&moment, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     nanoseconds};
}

} // namespace platform

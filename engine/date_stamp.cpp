/*
 * Turns seconds since the epoch into local date-and-time text, day first (DD.MM.YYYY), then the
 * time.
 */
#include "engine/date_stamp.h"

#include "platform/clock.h"
#include "platform/date_time_text.h"

namespace engine {

std::string dateTimeStamp(std::int64_t secondsSinceEpoch)
{
    return platform::dateTimeText(platform::localDateTime(secondsSinceEpoch), "DD.MM.YYYY hh:mm:ss");
}

} // namespace engine

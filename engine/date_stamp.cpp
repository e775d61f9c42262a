#include "engine/date_stamp.h"

#include <cstdio>

#include "platform/clock.h"

namespace engine {

std::string dateTimeStamp(std::int64_t secondsSinceEpoch)
{
    const platform::DateTime time = platform::localDateTime(secondsSinceEpoch);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", time.day, time.month, time.year,
                  time.hour, time.minute, time.second);
    return text;
}

} // namespace engine

#pragma once

#include <cstdint>

namespace basics {

// A local calendar date and time of day.
struct DateTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t nanosecond = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

} // namespace basics

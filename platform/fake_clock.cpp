/*
 * A clock for tests whose calendar time and monotonic count move only through set and advance. set
 * changes the calendar time alone, while advance moves both.
 */
#include <cmath>
#include <ctime>

#include "platform/clock.h"

namespace platform {

FakeClock::FakeClock(DateTime start) : m_now(start) {}

void FakeClock::set(DateTime time)
{
    m_now = time;
}

void FakeClock::advance(double seconds)
{
    m_monotonic += seconds;
    // Calendar arithmetic in UTC so that no daylight-saving step distorts the fake local time.
    std::tm calendar{};
    calendar.tm_year = m_now.year - 1900;
    calendar.tm_mon = m_now.month - 1;
    calendar.tm_mday = m_now.day;
    calendar.tm_hour = m_now.hour;
    calendar.tm_min = m_now.minute;
    calendar.tm_sec = m_now.second;
    // Whole seconds go through the calendar and the rest stays as nanoseconds: nanosecond
    // 600'000'000 plus 0.7 seconds gives total 1.3, which moves one whole second and leaves
    // 300'000'000.
    const double total = static_cast<double>(m_now.nanosecond) / 1e9 + seconds;
    const double whole = std::floor(total);
    std::time_t moved = timegm(&calendar) + static_cast<std::time_t>(whole);
    gmtime_r(&moved, &calendar);
    m_now = {calendar.tm_year + 1900,
             calendar.tm_mon + 1,
             calendar.tm_mday,
             calendar.tm_hour,
             calendar.tm_min,
             calendar.tm_sec,
             std::llround((total - whole) * 1e9)};
    // llround can give 1e9 when the fraction lies within half a nanosecond of one; this keeps the
    // field in range.
    if (m_now.nanosecond >= 1'000'000'000)
        m_now.nanosecond = 999'999'999;
}

DateTime FakeClock::now() const
{
    return m_now;
}

float FakeClock::secondsSinceMidnight() const
{
    return static_cast<float>(m_now.hour * 3600 + m_now.minute * 60 + m_now.second +
                              static_cast<double>(m_now.nanosecond) / 1e9);
}

double FakeClock::monotonicSeconds() const
{
    return m_monotonic;
}

} // namespace platform

/*
 * Provides the fake clock and environment for tests. FakeClock keeps a calendar time and a
 * monotonic counter under one mutex. advance moves both and goes through UTC seconds, so carries
 * from seconds into minutes, or from days into months, come from std::chrono's civil calendar.
 * FakeEnvironment is a map of variables plus a program directory, and calendarOf fills a std::tm
 * for the C library.
 */
#include "tests/support/fake_services.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace testsupport {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

} // namespace

namespace {

// Seconds since the epoch of a date and time read as UTC, and back: calendar arithmetic without the
// host's time zone.
std::int64_t utcSeconds(const basics::DateTime& time)
{
    using namespace std::chrono;
    const sys_days day = year_month_day(year(time.year), month(static_cast<unsigned>(time.month)),
                                        std::chrono::day(static_cast<unsigned>(time.day)));
    // Days are counted from 1970-01-01, so 1970-01-02 00:00:05 gives 1 * 86400 + 5 = 86405.
    return day.time_since_epoch().count() * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

basics::DateTime utcDateTime(std::int64_t seconds)
{
    using namespace std::chrono;
    // Dividing downward for negative seconds: -1 gives (-1 - 86399) / 86400 = -1, that is
    // 1969-12-31, with ofDay 86399 (23:59:59); plain division would give day 0.
    const sys_days day{days(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400)};
    // ofDay stays within 0 to 86399, so the hour, minute and second fields stay in range.
    const std::int64_t ofDay = seconds - day.time_since_epoch().count() * 86400;
    const year_month_day date(day);
    // The nanosecond field comes back as 0; advanceLocked sets it afterwards.
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(ofDay / 3600),
            static_cast<int>(ofDay / 60 % 60),
            static_cast<int>(ofDay % 60),
            0};
}

} // namespace

std::tm calendarOf(const basics::DateTime& time)
{
    std::tm calendar{};
    // tm_year counts from 1900 and tm_mon from 0, so December 2004 becomes 104 and 11.
    calendar.tm_year = time.year - 1900;
    calendar.tm_mon = time.month - 1;
    calendar.tm_mday = time.day;
    calendar.tm_hour = time.hour;
    calendar.tm_min = time.minute;
    calendar.tm_sec = time.second;
    // -1 leaves it to mktime to decide whether daylight saving applies.
    calendar.tm_isdst = -1;
    return calendar;
}

FakeClock::FakeClock(basics::DateTime start) : m_now(start) {}

void FakeClock::set(basics::DateTime time)
{
    const std::lock_guard lock(m_mutex);
    // Only the wall clock moves; the monotonic counter keeps its value.
    m_now = time;
}

void FakeClock::advance(double seconds)
{
    const std::lock_guard lock(m_mutex);
    advanceLocked(seconds);
}

void FakeClock::advanceLocked(double seconds)
{
    m_monotonic += seconds;
    // Calendar arithmetic in UTC so that no daylight-saving step distorts the fake local time.
    const double total = static_cast<double>(m_now.nanosecond) / 1e9 + seconds;
    const double whole = std::floor(total);
    m_now = utcDateTime(utcSeconds(m_now) + static_cast<std::int64_t>(whole));
    m_now.nanosecond = std::llround((total - whole) * 1e9);
    // Rounding can reach a full second when the fraction is just under 1; clamping keeps the field
    // below one second instead of carrying.
    if (m_now.nanosecond >= nanosecondsPerSecond)
        m_now.nanosecond = nanosecondsPerSecond - 1;
}

basics::DateTime FakeClock::now() const
{
    const std::lock_guard lock(m_mutex);
    return m_now;
}

float FakeClock::secondsSinceMidnight() const
{
    const std::lock_guard lock(m_mutex);
    // Near the end of a day the float has a step of about 0.0078 s (86399 is below 2^17), so
    // sub-millisecond parts are lost.
    return static_cast<float>(m_now.hour * 3600 + m_now.minute * 60 + m_now.second +
                              static_cast<double>(m_now.nanosecond) / 1e9);
}

std::int64_t FakeClock::nanosecondsSinceEpoch() const
{
    const std::lock_guard lock(m_mutex);
    // The fields are read as UTC: 1970-01-01 00:00:01 with 5 ns gives 1000000005.
    return utcSeconds(m_now) * nanosecondsPerSecond + m_now.nanosecond;
}

double FakeClock::monotonicSeconds() const
{
    const std::lock_guard lock(m_mutex);
    // The counter is mutable, so a const reading can move it. With a step of 0.5, two readings
    // starting from 1000 give 1000.5 and 1001; the default step of 0 leaves it still until
    // advance.
    m_monotonic += m_stepPerReading;
    return m_monotonic;
}

FakeEnvironment::FakeEnvironment(std::string programDirectory)
    : m_programDirectory(std::move(programDirectory))
{
}

void FakeEnvironment::setVariable(const std::string& name, const std::string& value)
{
    // A second call for the same name replaces its value.
    m_variables[name] = value;
}

void FakeEnvironment::setProgramDirectory(std::string directory)
{
    m_programDirectory = std::move(directory);
}

std::string FakeEnvironment::variable(const std::string& name) const
{
    const auto found = m_variables.find(name);
    // An unset variable reads as an empty string, the same as one set to empty.
    return found == m_variables.end() ? std::string() : found->second;
}

std::string FakeEnvironment::programDirectory() const
{
    return m_programDirectory;
}

} // namespace testsupport

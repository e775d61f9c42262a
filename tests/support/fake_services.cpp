#include "tests/support/fake_services.h"

#include <cmath>
#include <ctime>

namespace testsupport {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

} // namespace

std::tm calendarOf(const platform::DateTime& time)
{
    std::tm calendar{};
    calendar.tm_year = time.year - 1900;
    calendar.tm_mon = time.month - 1;
    calendar.tm_mday = time.day;
    calendar.tm_hour = time.hour;
    calendar.tm_min = time.minute;
    calendar.tm_sec = time.second;
    calendar.tm_isdst = -1;
    return calendar;
}

FakeClock::FakeClock(platform::DateTime start) : m_now(start) {}

void FakeClock::set(platform::DateTime time)
{
    m_now = time;
}

void FakeClock::advance(double seconds)
{
    m_monotonic += seconds;
    // Calendar arithmetic in UTC so that no daylight-saving step distorts the fake local time.
    std::tm calendar = calendarOf(m_now);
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
    if (m_now.nanosecond >= nanosecondsPerSecond)
        m_now.nanosecond = nanosecondsPerSecond - 1;
}

platform::DateTime FakeClock::now() const
{
    return m_now;
}

float FakeClock::secondsSinceMidnight() const
{
    return static_cast<float>(m_now.hour * 3600 + m_now.minute * 60 + m_now.second +
                              static_cast<double>(m_now.nanosecond) / 1e9);
}

std::int64_t FakeClock::nanosecondsSinceEpoch() const
{
    std::tm calendar = calendarOf(m_now);
    return static_cast<std::int64_t>(timegm(&calendar)) * nanosecondsPerSecond + m_now.nanosecond;
}

double FakeClock::monotonicSeconds() const
{
    m_monotonic += m_stepPerReading;
    return m_monotonic;
}

FakeEnvironment::FakeEnvironment(std::string programDirectory)
    : m_programDirectory(std::move(programDirectory))
{
}

void FakeEnvironment::setVariable(const std::string& name, const std::string& value)
{
    m_variables[name] = value;
}

void FakeEnvironment::setProgramDirectory(std::string directory)
{
    m_programDirectory = std::move(directory);
}

std::string FakeEnvironment::variable(const std::string& name) const
{
    const auto found = m_variables.find(name);
    return found == m_variables.end() ? std::string() : found->second;
}

std::string FakeEnvironment::programDirectory() const
{
    return m_programDirectory;
}

} // namespace testsupport

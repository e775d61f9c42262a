#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"

namespace testsupport {

// A clock that moves only when a test moves it. advance() moves the wall clock and the monotonic
// clock together; set() moves only the wall clock (as a user changing the time would). Its local
// time is taken as UTC for nanosecondsSinceEpoch(), so no daylight-saving step distorts it.
class FakeClock : public platform::Clock
{
  public:
    explicit FakeClock(basics::DateTime start = {2004, 12, 11, 22, 24, 5, 0});

    void set(basics::DateTime time);
    void advance(double seconds);
    // Every later reading of the monotonic time moves it on by seconds first, as if each step of
    // the program between two readings took that long. The calendar time stands still.
    void advanceOnEveryReading(double seconds)
    {
        const std::lock_guard lock(m_mutex);
        m_stepPerReading = seconds;
    }
    // A pause moves the fake time on instead of sleeping, so waits run through at once.
    void pause(double seconds) override { advance(seconds); }

    basics::DateTime now() const override;
    float secondsSinceMidnight() const override;
    std::int64_t nanosecondsSinceEpoch() const override;
    double monotonicSeconds() const override;

  private:
    void advanceLocked(double seconds);

    mutable std::mutex m_mutex; // the engine's workers read it too
    basics::DateTime m_now;
    mutable double m_monotonic = 1000.0;
    double m_stepPerReading = 0;
};

// An environment a test fills in.
class FakeEnvironment : public platform::Environment
{
  public:
    explicit FakeEnvironment(std::string programDirectory = "C:\\Prog");

    void setVariable(const std::string& name, const std::string& value);
    void setProgramDirectory(std::string directory);
    void setProgramInstalled(bool installed) { m_programInstalled = installed; }

    std::string variable(const std::string& name) const override;
    std::string programDirectory() const override;
    bool programInstalled() const override { return m_programInstalled; }

  private:
    std::map<std::string, std::string> m_variables;
    std::string m_programDirectory;
    bool m_programInstalled = false;
};

// The calendar fields of a date and time, for the C library's conversions (daylight saving left for
// mktime to find).
std::tm calendarOf(const basics::DateTime& time);

} // namespace testsupport

#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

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

// The local calendar date and time of a moment given as seconds since the epoch (as file times are).
DateTime localDateTime(std::int64_t secondsSinceEpoch);

// Time as the system reads it. Timeouts use monotonicSeconds(), which runs on across midnight and
// never jumps with the wall clock; trace lines use now() and secondsSinceMidnight().
class Clock
{
  public:
    virtual ~Clock() = default;

    virtual DateTime now() const = 0;
    // Seconds since local midnight with their fraction, as the system timer gives them.
    virtual float secondsSinceMidnight() const = 0;
    virtual double monotonicSeconds() const = 0;
    // Lets the given time pass (waits between tests of a file that another process holds).
    virtual void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

class SystemClock : public Clock
{
  public:
    DateTime now() const override;
    float secondsSinceMidnight() const override;
    double monotonicSeconds() const override;
};

// A clock that moves only when a test moves it. advance() moves the wall clock and the monotonic
// clock together; set() moves only the wall clock (as a user changing the time would).
class FakeClock : public Clock
{
  public:
    explicit FakeClock(DateTime start = {2004, 12, 11, 22, 24, 5, 0});

    void set(DateTime time);
    void advance(double seconds);
    // A pause moves the fake time on instead of sleeping, so waits run through at once.
    void pause(double seconds) override { advance(seconds); }

    DateTime now() const override;
    float secondsSinceMidnight() const override;
    double monotonicSeconds() const override;

  private:
    DateTime m_now;
    double m_monotonic = 1000.0;
};

} // namespace platform

#pragma once

#include <cstdint>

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

// Time as the system reads it; nothing else of the program reads a clock. Timeouts use
// monotonicSeconds(), which runs on across midnight and never jumps with the wall clock; trace lines
// use now() and secondsSinceMidnight(); file times are compared with nanosecondsSinceEpoch().
class Clock
{
  public:
    virtual ~Clock() = default;

    virtual DateTime now() const = 0;
    // Seconds since local midnight with their fraction, as the system timer gives them.
    virtual float secondsSinceMidnight() const = 0;
    // The wall clock to the nanosecond, counted as file times are.
    virtual std::int64_t nanosecondsSinceEpoch() const = 0;
    virtual double monotonicSeconds() const = 0;
    // Lets the given time pass (waits between tests of a file that another process holds).
    virtual void pause(double seconds) = 0;
};

class SystemClock : public Clock
{
  public:
    DateTime now() const override;
    float secondsSinceMidnight() const override;
    std::int64_t nanosecondsSinceEpoch() const override;
    double monotonicSeconds() const override;
    void pause(double seconds) override;
};

} // namespace platform

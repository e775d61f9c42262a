#pragma once

#include <cstdint>

#include "basics/date_time.h"

namespace platform {

// The local calendar date and time of a moment given as seconds since the epoch (as file times are).
basics::DateTime localDateTime(std::int64_t secondsSinceEpoch);

// Time as the system reads it; nothing else of the program reads a clock. Timeouts use
// monotonicSeconds(), which runs on across midnight and never jumps with the wall clock; trace lines
// use now() and secondsSinceMidnight(); file times are compared with nanosecondsSinceEpoch().
class Clock
{
  public:
    virtual ~Clock() = default;

    virtual basics::DateTime now() const = 0;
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
    basics::DateTime now() const override;
    float secondsSinceMidnight() const override;
    std::int64_t nanosecondsSinceEpoch() const override;
    double monotonicSeconds() const override;
    void pause(double seconds) override;
};

} // namespace platform

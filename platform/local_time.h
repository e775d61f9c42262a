#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

// The local calendar date and time of a moment given in seconds since the epoch (as FileStat
// gives modification times), in the host's time zone.
DateTime localTimeOf(std::int64_t secondsSinceEpoch, std::int64_t nanoseconds = 0);

} // namespace platform

#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The local date and time of a moment (seconds since the epoch) as listings give it:
// "DD.MM.YYYY HH:MM:SS".
std::string dateTimeStamp(std::int64_t secondsSinceEpoch);

} // namespace engine

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "basics/date_time.h"

namespace basics {

// A date and time as text in a fixed form. In pattern, "YYYY" stands for the year in four digits,
// "MM" for the month, "DD" for the day, "hh" for the hour (0 to 23), "mm" for the minute and "ss"
// for the second, each in two digits; every other character stands for itself. The program's
// files use these forms, whatever the region:
//   "DD.MM.YYYY hh:mm:ss"  listings and a databank's last change
//   "MM-DD-YYYY hh:mm:ss"  trace lines
//   "hh:mm:ss MM-DD-YYYY"  when a databank was made
//   "YYYY-MM-DD hh:mm:ss"  the engine's log
//   "YYYYMMDD-hhmmss"      names of files kept aside
std::string dateTimeText(const DateTime& time, std::string_view pattern);
// Reads a text written in pattern (as dateTimeText writes it, each field in exactly its digits);
// nothing when the text does not have that form or names no date and time of day.
std::optional<DateTime> readDateTimeText(std::string_view text, std::string_view pattern);

} // namespace basics

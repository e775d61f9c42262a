#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace testsupport {

// What tests do to the host beside the platform's services, alike on POSIX hosts and on Windows.

// Whether the tests run on Windows, where drives are the system's and a prefix serves them as
// folders drive_c, drive_d, ... of its own.
#ifdef _WIN32
inline constexpr bool windowsHost = true;
#else
inline constexpr bool windowsHost = false;
#endif

// Sets and removes a variable of the process environment (on Windows an empty value removes it).
void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);
// Makes a changed TZ count for the local time of this process.
void readTimeZone();

// The local calendar time of a moment, as the C library gives it.
std::tm localCalendar(std::time_t moment);

// Sets a host file's modification time (seconds since the epoch and nanoseconds).
void setModifiedAt(const std::string& hostPath, std::int64_t seconds, std::int64_t fraction = 0);

} // namespace testsupport

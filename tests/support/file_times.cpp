/*
 * Turns a local wall-clock date and time into a calendar moment through the C library, then stamps
 * a host file with it.
 */
#include "tests/support/file_times.h"

#include <ctime>
#include <stdexcept>

#include <utime.h>

namespace testsupport {

void setModified(const std::string& hostPath, const platform::DateTime& local)
{
    std::tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // -1 lets mktime decide whether summer time applies at that moment. The month is shifted so
    // that month 1 becomes tm_mon 0.
    parts.tm_isdst = -1;
    const std::time_t moment = std::mktime(&parts);
    // The access time is set to the same moment as the modification time.
    const utimbuf times{moment, moment};
    if (::utime(hostPath.c_str(), &times) != 0)
        throw std::runtime_error("Cannot set the time of " + hostPath);
}

} // namespace testsupport

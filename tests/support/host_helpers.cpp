#include "tests/support/host_helpers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

void setVariable(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetVariable(const std::string& name)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

void readTimeZone()
{
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

std::tm localCalendar(std::time_t moment)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

void setModifiedAt(const std::string& hostPath, std::int64_t seconds, std::int64_t fraction)
{
    const std::chrono::sys_time<std::chrono::nanoseconds> moment{std::chrono::seconds(seconds) +
                                                                 std::chrono::nanoseconds(fraction)};
    std::error_code error;
    std::filesystem::last_write_time(hostPath, std::chrono::file_clock::from_sys(moment), error);
    if (error)
        throw std::runtime_error("Cannot set the time of " + hostPath + ": " + error.message());
}

} // namespace testsupport

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "databank/data.h"
#include "platform/file_system.h"

namespace databank {

namespace {

std::string traceLogPath(platform::Services& services)
{
    return services.environment.programDirectory() + "\\Database_IO.log";
}

// The fraction of the second as the timer gives it: nothing for a whole second, else at most seven
// significant digits without the zero before the point (".4296875", ".5"). Fractions just after
// midnight, which a number format would write with an exponent, are written out in full
// (".000012345"). The largest single-precision fraction, 1 - 2^-24, still rounds to ".9999999".
std::string fractionOf(float seconds)
{
    const float whole = std::floor(seconds);
    if (seconds == whole)
        return {};
    const float fraction = seconds - whole;

    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6e", static_cast<double>(fraction));
    const std::string text = scientific; // "d.dddddde-XX", the exponent below 0
    const int exponent = std::atoi(text.c_str() + text.find('e') + 1);
    std::string digits = text.substr(0, 1) + text.substr(2, 6);
    digits.erase(digits.find_last_not_of('0') + 1);
    return "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::string traceLine(const platform::Clock& clock, const std::string& text)
{
    const float seconds = clock.secondsSinceMidnight();
    const platform::DateTime now = clock.now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", now.month, now.day, now.year,
                  now.hour, now.minute, now.second);
    return stamp + fractionOf(seconds) + "| " + text + "\r\n";
}

} // namespace

void Data::TraceLog(const std::string& text)
{
    const auto log = m_services.files.open(traceLogPath(m_services), platform::OpenMode::Append);
    log->write(traceLine(m_services.clock, text));
}

void Data::StartTrace(bool keepOld)
{
    const std::string log = traceLogPath(m_services);
    const std::string older = log + ".x";
    auto& files = m_services.files;
    if (keepOld) {
        if (files.exists(older))
            files.remove(older);
        if (files.exists(log))
            files.rename(log, older);
    } else if (files.exists(log)) {
        files.remove(log);
    }
    m_tracingOn = true;
}

} // namespace databank

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "databank/caches.h"
#include "databank/data.h"
#include "basics/date_time_text.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/user_directories.h"
#include "basics/windows_path.h"

namespace databank {

Data::Data(platform::Services services) : m_services(services), m_caches(std::make_unique<Caches>()) {}

Data::~Data() = default;

namespace {

// Environment values may name host paths ("/tmp"); everything above the platform speaks Windows
// paths, so those are shown through the drive map. A host path that no drive holds cannot be used
// and counts as unset.
std::string windowsFormOf(const platform::DriveMap& drives, const std::string& value)
{
    if (value.empty() || value.front() != '/')
        return value;
    return platform::absentIfNotFound([&] { return drives.toWindows(value); }).value_or(std::string());
}

std::string traceLogIn(const std::string& directory)
{
    return (basics::WindowsPath(directory) / "Database_IO.log").text();
}

// Whether the log can be written at path. The look leaves no file that was not there: a log that
// StartTrace is about to discard or keep as the older copy must not be made by looking.
bool takesLog(platform::FileSystem& files, const std::string& path)
{
    try {
        if (files.exists(path)) {
            files.open(path, platform::OpenMode::Append);
            return true;
        }
        files.open(path, platform::OpenMode::CreateExclusive); // closed at once, so it can go
        files.remove(path);
        return true;
    } catch (const platform::Failure&) {
        return false;
    }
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
    const basics::DateTime now = clock.now();
    return basics::dateTimeText(now, "MM-DD-YYYY hh:mm:ss") + fractionOf(seconds) + "| " + text + "\r\n";
}

} // namespace

std::string Data::ResolvePath(const std::string& name)
{
    if (!m_cachingOff && name == m_memoName)
        return m_memoPath;
    if (m_tempDir.empty() && !m_initializing)
        InitDatabank();

    const bool underRunPath = !m_runPath.empty() && name.find(':') == std::string::npos;
    std::string path = underRunPath ? m_runPath + "\\" + name : name;
    if (!path.empty() && path.front() == '\\')
        path = m_tempDir + path;

    // Stored only now, so that a resolution nested in InitDatabank is overwritten by this one.
    m_memoName = name;
    m_memoPath = path;
    return path;
}

bool Data::namesNoFile(std::string_view path)
{
    return path.empty() || path.back() == '\\';
}

void Data::InitDatabank()
{
    m_initializing = true;
    try {
        m_tempDir = Query(LocationDatabank, "Temporary path");
        const bool missingInLocation = m_tempDir.empty();
        for (const char* variable : {"OLM", "TEMP", "TMP"}) {
            if (!m_tempDir.empty())
                break;
            m_tempDir = windowsFormOf(m_services.drives, m_services.environment.variable(variable));
        }
        if (m_tempDir.empty())
            m_tempDir = ownFilesFallback();
        if (missingInLocation)
            writeBackTempDir();

        m_runPath = m_services.environment.programDirectory();
        if (m_tracingOn) {
            trace("Innitialized databank access with tempdir [" + m_tempDir + "], runpath [" + m_runPath +
                  "]");
            trace("   ");
        }
    } catch (...) {
        // Start afresh on the next access rather than run on with half-settled paths: a location
        // databank held open by another program for a moment must not leave RunPath unset all run.
        m_tempDir.clear();
        m_runPath.clear();
        m_initializing = false;
        throw;
    }
    m_initializing = false;
}

// The temporary directory of a location that names none and an environment without one: the
// program's directory, as it always was, unless the program is installed, which writes nothing there.
std::string Data::ownFilesFallback()
{
    if (!m_services.environment.programInstalled())
        return m_services.environment.programDirectory();
    return platform::userStateDirectory(m_services.environment, m_services.drives, "moxdesk");
}

// --- Trace ------------------------------------------------------------------------------------

// The log goes where the program's own log goes: the program's directory of a copy of the user's
// own, wherever it takes files, as it always has; else the user's state directory. An installed
// program writes nothing into its directory (/usr/bin), whoever runs it: root could. When no place
// takes the log it stays in the program's directory, where its lines are dropped.
const std::string& Data::traceLogPath()
{
    if (!m_traceLogPath) {
        const std::string inProgramDirectory = traceLogIn(m_services.environment.programDirectory());
        m_traceLogPath = inProgramDirectory;
        if (m_services.environment.programInstalled() || !takesLog(m_services.files, inProgramDirectory)) {
            try {
                m_traceLogPath = traceLogIn(
                    platform::userStateDirectory(m_services.environment, m_services.drives, "moxdesk"));
            } catch (const platform::Failure&) {
            }
        }
    }
    return *m_traceLogPath;
}

void Data::TraceLog(const std::string& text)
{
    const auto log = m_services.files.open(traceLogPath(), platform::OpenMode::Append);
    log->write(traceLine(m_services.clock, text));
}

void Data::trace(const std::string& text)
{
    // A trace describes an operation; a log that cannot take the line must not fail the operation.
    try {
        TraceLog(text);
    } catch (const platform::Failure&) {
    }
}

void Data::StartTrace(bool keepOld)
{
    const std::string log = traceLogPath();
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

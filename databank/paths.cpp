#include <string>

#include "databank/data.h"
#include "platform/failure.h"

namespace databank {

namespace {

// Environment values may name host paths ("/tmp"); everything above the platform speaks Windows
// paths, so those are shown through the drive map. A host path that no drive holds cannot be used
// and counts as unset.
std::string windowsFormOf(const platform::DriveMap& drives, const std::string& value)
{
    if (value.empty() || value.front() != '/')
        return value;
    try {
        return drives.toWindows(value);
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::NotFound)
            return {};
        throw;
    }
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
            m_tempDir = m_services.environment.programDirectory();
        if (missingInLocation)
            writeBackTempDir();

        m_runPath = m_services.environment.programDirectory();
        if (m_tracingOn) {
            TraceLog("Innitialized databank access with tempdir [" + m_tempDir + "], runpath [" + m_runPath +
                     "]");
            TraceLog("   ");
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

} // namespace databank

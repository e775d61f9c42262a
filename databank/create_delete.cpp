#include <cstdio>
#include <string>

#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

using platform::DateTime;
using platform::Failure;
using platform::FailureKind;

// "HH:MM:SS MM-DD-YYYY": when CreateDatabank made the databank.
std::string creationTime(const DateTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d %02d-%02d-%04d", time.hour, time.minute, time.second,
                  time.month, time.day, time.year);
    return text;
}

// "DD.MM.YYYY HH:MM:SS": the last change of a databank that existed before CreateDatabank met it.
std::string modificationTime(const DateTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", time.day, time.month, time.year,
                  time.hour, time.minute, time.second);
    return text;
}

// Creates the databank with its two markers; it appears whole or not at all. A file that another
// program made since the test is never replaced: false then, and the databank counts as existing.
bool createMarked(platform::FileSystem& files, const platform::Clock& clock, const std::string& path)
{
    SiblingFile fresh(files, clock, path);
    fresh.write("INTERNAL FLAG = EXISTS!\r\nTDS = " + creationTime(clock.now()) + "\r\n");
    return fresh.createDatabank();
}

} // namespace

void Data::CreateDatabank(const std::string& name)
{
    const std::string path = ResolvePath(name);
    if (path.empty() || path.back() == '\\')
        throw Failure(FailureKind::InvalidArgument, "No databank file is named by [" + name + "]");
    auto& files = m_services.files;
    if (!files.exists(path) && createMarked(files, m_services.clock, path))
        return;
    if (Query(name, "TDS").empty())
        Set(name, "TDS", modificationTime(platform::localDateTime(files.stat(path).modifiedSeconds)));
    if (Query(name, "INTERNAL FLAG") != "EXISTS!")
        Set(name, "INTERNAL FLAG", "EXISTS!");
}

void Data::DeleteDatabank(const std::string& name)
{
    const std::string path = ResolvePath(name);
    auto& files = m_services.files;
    if (path.empty() || !files.exists(path))
        return;
    if (upperCase(trimBlanks(Query(name, "Unreal delete"))) == "YES") {
        Set(name, "INTERNAL FLAG", "DELETED!");
        return;
    }
    try {
        files.remove(path);
    } catch (const Failure& failure) {
        // Another program deleted it since the test: the databank is gone, as asked.
        if (failure.kind() != FailureKind::NotFound)
            throw;
    }
}

} // namespace databank

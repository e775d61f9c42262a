#include <cstdint>
#include <optional>
#include <string>

#include "databank/data.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

// Another program may remove a databank at any moment; a file gone since it was seen holds no entry.
bool vanished(const platform::Failure& failure)
{
    return failure.kind() == platform::FailureKind::NotFound;
}

std::optional<std::uint64_t> currentLength(platform::FileSystem& files, const std::string& path)
{
    try {
        return files.stat(path).length;
    } catch (const platform::Failure& failure) {
        if (!vanished(failure))
            throw;
        return std::nullopt;
    }
}

struct Reading
{
    bool read = false;
    std::string fileNumber;           // empty when the file was gone
    std::optional<std::string> value; // empty when no entry matched
};

Reading readEntry(platform::FileSystem& files, const std::string& path, const std::string& key)
{
    Reading reading;
    if (!files.exists(path))
        return reading;
    try {
        const auto file = files.open(path, platform::OpenMode::Read);
        reading.read = true;
        reading.fileNumber = std::to_string(file->number());
        std::string line;
        while (!reading.value && file->readLine(line)) {
            if (line.find('=') != std::string::npos && sameKey(Data::KeyOfLine(line), key))
                reading.value = Data::ValueOfLine(line);
        }
    } catch (const platform::Failure& failure) {
        if (!vanished(failure) || reading.read)
            throw;
    }
    return reading;
}

} // namespace

std::string Data::Query(const std::string& name, const std::string& key)
{
    if (name.empty() || key.empty())
        return {};
    auto& files = m_services.files;
    const std::string path = ResolvePath(name);
    const std::string tracedName = "Database " + trimBlanks(name);
    const std::string tracedKey = " Query [" + trimBlanks(key) + "] ==>> ";

    if (path.empty() || !files.exists(path)) {
        if (m_tracingOn)
            TraceLog(tracedName + " serial " + tracedKey + "DATABANK NOT FOUND!!");
        return {};
    }

    if (!m_cachingOff) {
        bool fromWriteCache = false;
        if (const auto cached = cachedQuery(path, key, fromWriteCache)) {
            if (m_tracingOn)
                TraceLog(tracedName + tracedKey + "DeCached from " + (fromWriteCache ? "write" : "read") +
                         " cache [" + *cached + "]");
            return *cached;
        }
    }

    const auto length = currentLength(files, path);
    if (length && *length == 0)
        return {};
    const Reading reading = length ? readEntry(files, path, key) : Reading{};
    const std::string value = reading.value.value_or("");

    if (reading.value && value.empty())
        removeEmptyEntry(name, key);
    // A file that was gone has no stamp to keep its outcome under.
    if (reading.read && !m_cachingOff)
        recordQuery(name, key, value);
    if (m_tracingOn)
        TraceLog(tracedName + " serial " + reading.fileNumber + tracedKey + "[" + value + "]");
    return value;
}

} // namespace databank

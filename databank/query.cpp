#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

struct Reading
{
    bool read = false;
    int fileNumber = 0;               // 0 when the file was gone
    std::optional<std::string> value; // empty when no entry matched
};

// Another program may remove a databank at any moment; a file gone since it was seen holds no entry.
std::unique_ptr<platform::File> openUnlessVanished(platform::FileSystem& files, const std::string& path)
{
    return platform::absentIfNotFound([&] { return files.open(path, platform::OpenMode::Read); });
}

// Reads the file from the start up to the first entry of key. Each line's key is compared where it
// stands: a scan of a large databank copies no key.
std::optional<std::string> scanFor(platform::File& file, const std::string& key)
{
    const std::string_view wanted = blanksTrimmed(key);
    std::string line;
    while (file.readLine(line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && sameKey(std::string_view(line).substr(0, equals), wanted))
            return Data::ValueOfLine(line);
    }
    return std::nullopt;
}

// What reading the file at path finds for key. A version read under a settled stamp is parsed whole
// and kept (when parsedFiles is given), so that the other keys of the unchanged file are found
// without reading it again; such a finding is numbered with the file number the reading would have
// taken.
Reading readEntry(platform::FileSystem& files, ParsedFileCache* parsedFiles, const std::string& path,
                  const TakenStamp& stamp, const std::string& key)
{
    const bool keepParsed =
        parsedFiles && stamp.settled && stamp.stamp.stat.length <= ParsedFileCache::largestFile;
    if (keepParsed) {
        if (const ParsedFile* parsed = parsedFiles->find(path, stamp.stamp))
            return {true, files.fileNumbers().lowestFree(), parsed->valueOf(key)};
    }
    const auto file = openUnlessVanished(files, path);
    if (!file)
        return {};
    Reading reading{true, file->number(), std::nullopt};
    if (keepParsed)
        reading.value = parsedFiles->keep(path, stamp.stamp, *file).valueOf(key);
    else
        reading.value = scanFor(*file, key);
    return reading;
}

} // namespace

std::string Data::Query(const std::string& name, const std::string& key)
{
    if (name.empty() || key.empty())
        return {};
    auto& files = m_services.files;
    const std::string path = ResolvePath(name);
    const auto traced = [&](const std::string& serial, const std::string& outcome) {
        TraceLog("Database " + trimBlanks(name) + serial + " Query [" + trimBlanks(key) + "] ==>> " +
                 outcome);
    };

    // One look-up of the file's metadata serves the existence test, the caches and the length.
    const auto status = path.empty() ? std::nullopt : files.ordinaryFileStat(path);
    if (!status) {
        if (m_tracingOn)
            traced(" serial ", "DATABANK NOT FOUND!!");
        return {};
    }
    const TakenStamp stamp = takeStamp(files, *status);

    if (!m_cachingOff) {
        bool fromWriteCache = false;
        if (const auto cached = cachedQuery(path, stamp.stamp, key, fromWriteCache)) {
            if (m_tracingOn)
                traced("", std::string("DeCached from ") + (fromWriteCache ? "write" : "read") + " cache [" +
                               *cached + "]");
            return *cached;
        }
    }

    if (status->length == 0)
        return {};
    const Reading reading = readEntry(files, m_cachingOff ? nullptr : &m_parsedFiles, path, stamp, key);
    const std::string value = reading.value.value_or("");

    const bool removing = reading.value && value.empty();
    if (removing)
        removeEmptyEntry(name, key);
    // A file that was gone has no stamp to keep its outcome under. The stamp taken before reading
    // still holds for what was read unless the removal changed the file.
    if (reading.read && !m_cachingOff)
        recordQuery(name, key, value, removing ? std::nullopt : std::optional(stamp));
    if (m_tracingOn)
        traced(" serial " + (reading.fileNumber ? std::to_string(reading.fileNumber) : std::string()),
               "[" + value + "]");
    return value;
}

std::vector<LineEntry> Data::Entries(const std::string& name)
{
    std::vector<LineEntry> entries;
    const auto file = openIfPresent(m_services.files, ResolvePath(name));
    if (!file)
        return entries;
    std::string line;
    while (file->readLine(line)) {
        if (line.find('=') == std::string::npos)
            continue;
        LineEntry entry{KeyOfLine(line), ValueOfLine(line)};
        if (!entry.Value.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> Data::ReadLines(const std::string& name)
{
    std::vector<std::string> lines;
    const std::unique_ptr<platform::File> file = openIfPresent(m_services.files, ResolvePath(name));
    if (file == nullptr)
        return lines;
    std::string line;
    while (file->readLine(line))
        lines.push_back(line);
    return lines;
}

std::unique_ptr<platform::File> Data::openIfPresent(platform::FileSystem& files, const std::string& path)
{
    if (path.empty() || !files.exists(path))
        return nullptr;
    return openUnlessVanished(files, path);
}

} // namespace databank

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "databank/caches.h"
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

} // namespace

// A scan reads the file from the start up to the first entry of its key. One pass serves the keys
// still to come as well: it reads on until each has its first entry or the file ends, and what it
// found answers each later key for as long as the file's metadata is the one it was read under.
class Data::KeyScans
{
  public:
    explicit KeyScans(std::span<const std::string> keys) : m_keys(keys), m_found(keys.size()) {}

    const std::string& key(std::size_t index) const { return m_keys[index]; }
    std::size_t size() const { return m_keys.size(); }

    // What a scan of the file at path, described by stat, finds for keys[index].
    Reading read(platform::FileSystem& files, const std::string& path, const platform::FileStat& stat,
                 std::size_t index)
    {
        if (knows(stat, index))
            return {true, files.fileNumbers().lowestFree(), m_found[index].value};
        const auto file = openUnlessVanished(files, path);
        m_passStat.reset();
        if (!file)
            return {};
        m_passStat = stat;
        pass(*file, index);
        return {true, file->number(), m_found[index].value};
    }

    // Whether the last pass, over the file that stat describes, found what there is of keys[index].
    bool knows(const platform::FileStat& stat, std::size_t index) const
    {
        return m_passStat == stat && m_found[index].known;
    }

    // The file changed by a write of this library: nothing read before answers a later key.
    void forget() { m_passStat.reset(); }

  private:
    struct Found
    {
        bool known = false; // a first entry found, or the pass read to the end
        std::optional<std::string> value;
    };

    // Reads for keys[index] and those after it. Each line's key is compared where it stands: a
    // scan of a large databank copies no key. A failure before keys[index] is found is its Query's
    // failure; the keys after it that were not found by then are read again at their turn.
    void pass(platform::File& file, std::size_t index)
    {
        std::vector<std::string_view> wanted;
        std::size_t open = 0;
        for (std::size_t k = index; k < m_keys.size(); ++k) {
            wanted.push_back(blanksTrimmed(m_keys[k]));
            m_found[k] = {};
            if (!m_keys[k].empty())
                ++open;
        }
        try {
            std::string line;
            while (open != 0 && file.readLine(line)) {
                const auto equals = line.find('=');
                if (equals == std::string::npos)
                    continue;
                const std::string_view lineKey = std::string_view(line).substr(0, equals);
                for (std::size_t k = index; k < m_keys.size(); ++k) {
                    Found& found = m_found[k];
                    if (found.known || m_keys[k].empty() || !sameKey(lineKey, wanted[k - index]))
                        continue;
                    found = {true, Data::ValueOfLine(line)};
                    --open;
                }
            }
        } catch (const platform::Failure&) {
            if (!m_found[index].known)
                throw;
            return;
        }
        for (std::size_t k = index; k < m_keys.size(); ++k)
            m_found[k].known = true;
    }

    std::span<const std::string> m_keys;
    std::vector<Found> m_found;
    std::optional<platform::FileStat> m_passStat; // the file as the last pass read it
};

std::string Data::Query(const std::string& name, const std::string& key)
{
    KeyScans scans(std::span(&key, 1));
    return queryKey(name, 0, scans);
}

void Data::QueryEach(const std::string& name, std::span<const std::string> keys,
                     const std::function<bool(const std::string&)>& take)
{
    KeyScans scans(keys);
    queryEach(name, scans, take);
}

void Data::queryEach(const std::string& name, KeyScans& scans,
                     const std::function<bool(const std::string&)>& take)
{
    for (std::size_t index = 0; index < scans.size(); ++index) {
        if (!take(queryKey(name, index, scans)))
            return;
    }
}

std::string Data::queryKey(const std::string& name, std::size_t index, KeyScans& scans)
{
    const std::string& key = scans.key(index);
    if (name.empty() || key.empty())
        return {};
    auto& files = m_services.files;
    const std::string path = ResolvePath(name);
    const auto traced = [&](const std::string& serial, const std::string& outcome) {
        trace("Database " + trimBlanks(name) + serial + " Query [" + trimBlanks(key) + "] ==>> " + outcome);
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
    // A version read under a settled stamp is parsed whole and kept, so that the other keys of the
    // unchanged file are found without reading it again; such a finding is numbered with the file
    // number the reading would have taken. A pass that already read this key's answer serves it.
    Reading reading;
    const bool keepParsed = !m_cachingOff && stamp.settled && status->length <= ParsedFileCache::largestFile;
    const ParsedFile* parsed = keepParsed ? m_caches->parsedFiles.find(path, stamp.stamp) : nullptr;
    if (parsed) {
        reading = {true, files.fileNumbers().lowestFree(), parsed->valueOf(key)};
    } else if (keepParsed && !scans.knows(*status, index) &&
               m_caches->parsedFiles.worthParsing(path, stamp.stamp)) {
        if (const auto file = openUnlessVanished(files, path))
            reading = {true, file->number(),
                       m_caches->parsedFiles.keep(path, stamp.stamp, *file).valueOf(key)};
    } else {
        const bool passNeeded = !scans.knows(*status, index);
        reading = scans.read(files, path, *status, index);
        if (keepParsed && passNeeded)
            m_caches->parsedFiles.scanned(path, stamp.stamp);
    }
    const std::string value = reading.value.value_or("");

    const bool removing = reading.value && value.empty();
    if (removing) {
        scans.forget();
        removeEmptyEntry(name, key);
    }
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
    ForEachLine(name, [&](const std::string& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

void Data::ForEachLine(const std::string& name, const std::function<bool(const std::string&)>& take)
{
    const std::unique_ptr<platform::File> file = openIfPresent(m_services.files, ResolvePath(name));
    if (file == nullptr)
        return;
    std::string line;
    while (file->readLine(line))
        if (!take(line))
            return;
}

std::unique_ptr<platform::File> Data::openIfPresent(platform::FileSystem& files, const std::string& path)
{
    if (path.empty() || !files.exists(path))
        return nullptr;
    return openUnlessVanished(files, path);
}

} // namespace databank

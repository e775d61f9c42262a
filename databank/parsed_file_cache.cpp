/*
 * Parses one read of a databank into a single string holding its lines with "=", plus an
 * open-addressing table of key and value offsets into that string. Keys are trimmed and hashed
 * without regard to case. A lookup trims and hashes its key the same way, then probes linearly
 * until it meets a matching slot or an unused one. ParsedFileCache keeps up to four such parses,
 * each under the path and stamp it was read with. A lookup hits only when both match.
 */
#include "databank/parsed_file_cache.h"

#include <algorithm>

#include "databank/text.h"

namespace databank {

namespace {

// FNV-1a over the upper-cased bytes, so that keys equal regardless of case hash alike.
std::uint32_t hashOf(std::string_view key)
{
    // These are the 32-bit FNV-1a offset basis and prime.
    std::uint32_t hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ static_cast<unsigned char>(upperAscii(c))) * 16777619u;
    return hash;
}

} // namespace

ParsedFile::ParsedFile(platform::File& file, std::uint64_t length)
{
    struct Entry
    {
        std::size_t start;
        std::size_t length;
        std::size_t equals;
    };
    std::vector<Entry> entries;
    // Reserving the file's length is enough, since line ends and lines without "=" are not kept.
    m_text.reserve(static_cast<std::size_t>(length));
    std::string line;
    while (file.readLine(line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Offsets are kept rather than views, because m_text may reallocate while it grows.
        entries.push_back({m_text.size(), line.size(), equals});
        m_text += line;
    }

    std::size_t size = 16;
    // Example: 12 entries keep 16 slots, since 48 is not below 48. 13 entries need 32, since 48 is
    // below 52. This leaves a free slot, so every probe ends.
    while (3 * size < 4 * entries.size()) // at most three quarters used
        size *= 2;
    m_table.resize(size);
    const std::string_view text = m_text;
    for (const Entry& entry : entries) {
        const std::string_view stored = text.substr(entry.start, entry.length);
        const std::string_view key = blanksTrimmed(stored.substr(0, entry.equals));
        const std::string_view value = blanksTrimmed(stored.substr(entry.equals + 1));
        const std::uint32_t hash = hashOf(key);
        Slot& slot = m_table[indexOf(key, hash)];
        // The first entry of a key is the one a scan from the start would stop at.
        if (slot.keyStart != Slot::unused)
            continue;
        // The offsets are stored in 32 bits, which the constructor's 4 GiB length limit allows.
        slot = {hash, static_cast<std::uint32_t>(key.data() - text.data()),
                static_cast<std::uint32_t>(key.size()),
                static_cast<std::uint32_t>(value.data() - text.data()),
                static_cast<std::uint32_t>(value.size())};
    }
}

std::size_t ParsedFile::indexOf(std::string_view key, std::uint32_t hash) const
{
    const std::size_t mask = m_table.size() - 1;
    // The mask wraps the probe around the table; this works only because the size is a power of
    // two.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_table[at];
        // The stored hash is compared first, so most colliding slots are passed without a string
        // comparison.
        if (slot.keyStart == Slot::unused ||
            (slot.hash == hash &&
             equalsIgnoringCase(std::string_view(m_text).substr(slot.keyStart, slot.keyLength), key)))
            return at;
    }
}

std::optional<std::string> ParsedFile::valueOf(const std::string& key) const
{
    const std::string_view wanted = blanksTrimmed(key);
    const Slot& slot = m_table[indexOf(wanted, hashOf(wanted))];
    if (slot.keyStart == Slot::unused)
        return std::nullopt;
    return std::string(std::string_view(m_text).substr(slot.valueStart, slot.valueLength));
}

const ParsedFile* ParsedFileCache::find(const std::string& path, const FileStamp& stamp) const
{
    for (const Kept& kept : m_files) {
        // A changed file has a different stamp, so it misses here, even when its path is kept.
        if (kept.path == path && kept.stamp == stamp)
            return kept.parsed.get();
    }
    return nullptr;
}

const ParsedFile& ParsedFileCache::keep(const std::string& path, const FileStamp& stamp, platform::File& file)
{
    // The file is parsed before the list changes, so a failed read leaves the cache as it was.
    auto parsed = std::make_unique<ParsedFile>(file, stamp.stat.length);
    // Each path is kept at most once. When four are already kept, the front one (read longest ago)
    // is dropped.
    std::erase_if(m_files, [&path](const Kept& kept) { return kept.path == path; });
    if (m_files.size() == capacity)
        m_files.erase(m_files.begin());
    m_files.push_back({path, stamp, std::move(parsed)});
    return *m_files.back().parsed;
}

void ParsedFileCache::forget(const std::string& text)
{
    // The caller must pass text already trimmed and upper-cased, otherwise nothing matches.
    std::erase_if(m_files, [&text](const Kept& kept) { return upperCase(trimBlanks(kept.path)) == text; });
}

} // namespace databank

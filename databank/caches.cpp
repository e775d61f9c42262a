/*
 * Keeps recent databank answers and parsed files, each tied to the stamp its file had when the
 * answer was taken. Data's query methods first look in a ring under the file's current stamp and
 * otherwise record what they computed under a freshly taken stamp. A changed file therefore simply
 * misses. ParsedFile indexes a file's key=value lines in an open-addressing hash table over one
 * concatenated text buffer. ParsedFileCache parses small files at once and large ones only after
 * repeated scans under an unchanged stamp. ClearCaches and ForgetCached drop the rings' and the
 * parsed files' entries together.
 */
#include "databank/caches.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "databank/data.h"

namespace databank {

// The settled flag comes from the file system. find returns only slots recorded under a settled
// stamp, so an answer taken while the file's times were unsettled is never reused.
TakenStamp takeStamp(platform::FileSystem& files, const platform::FileStat& stat)
{
    return {FileStamp{stat}, files.timesSettled(stat)};
}

// --- Cache rings ------------------------------------------------------------------------------

template <typename Columns> void CacheRing<Columns>::record(const TakenStamp& stamp, Columns columns)
{
    m_index = (m_index + 1) % slotCount;
    m_slots[m_index] = Slot{stamp.stamp, stamp.settled, std::move(columns)};
}

template <typename Columns>
const Columns* CacheRing<Columns>::find(const FileStamp& stamp,
                                        const std::function<bool(const Columns&)>& matches) const
{
    // Two slots can match only when two versions of a file shared a stamp; the newest holds the
    // later version.
    for (std::size_t age = 0; age < slotCount; ++age) {
        // Goes from the newest slot back to the oldest. Adding slotCount keeps the unsigned
        // arithmetic from going below zero: index 1 at age 2 gives (1 + 3 - 2) % 3 = slot 2.
        const Slot& slot = m_slots[(m_index + slotCount - age) % slotCount];
        if (slot.settled && slot.stamp == stamp && matches(slot.columns))
            return &slot.columns;
    }
    return nullptr;
}

template <typename Columns> void CacheRing<Columns>::clear()
{
    m_slots = {};
    // The next record fills slot 1, as in the header's description.
    m_index = 0;
}

template <typename Columns>
void CacheRing<Columns>::forget(const std::function<bool(const Columns&)>& belongs)
{
    for (Slot& slot : m_slots) {
        // Empty slots are tested as well, against default columns.
        if (belongs(slot.columns))
            slot = Slot{};
    }
}

template class CacheRing<EntryColumns>;
template class CacheRing<SerialColumns>;
template class CacheRing<LineColumns>;
template class CacheRing<LineCountColumns>;

void CacheRings::clear()
{
    read.clear();
    write.clear();
    serial.clear();
    line.clear();
    lineCount.clear();
}

void CacheRings::forget(const std::string& text)
{
    const auto is = [&text](const std::string& column) { return upperCase(trimBlanks(column)) == text; };
    const auto entryBelongs = [&is](const EntryColumns& c) { return is(c.path) || is(c.key); };
    read.forget(entryBelongs);
    write.forget(entryBelongs);
    serial.forget([&is](const SerialColumns& c) { return is(c.name) || is(c.prefix); });
    line.forget([&is](const LineColumns& c) { return is(c.name) || is(c.entry.Key); });
    lineCount.forget([&is](const LineCountColumns& c) { return is(c.name); });
}

// --- Parsed files -----------------------------------------------------------------------------

namespace {

// FNV-1a over the upper-cased bytes, so that keys equal regardless of case hash alike.
std::uint32_t hashOf(std::string_view key)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ static_cast<unsigned char>(upperAscii(c))) * 16777619u;
    return hash;
}

} // namespace

// Keeps only lines holding '='. Their bytes are appended to m_text with no separators, and each
// line's offset, length and first '=' position are remembered. The table is built afterwards, so
// every slot stores offsets into the finished m_text rather than pointers.
ParsedFile::ParsedFile(platform::File& file, std::uint64_t length)
{
    struct Entry
    {
        std::size_t start;
        std::size_t length;
        std::size_t equals;
    };
    std::vector<Entry> entries;
    m_text.reserve(static_cast<std::size_t>(length));
    std::string line;
    while (file.readLine(line)) {
        // Only the first '=' splits the line, so a value may itself contain '='.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        entries.push_back({m_text.size(), line.size(), equals});
        m_text += line;
    }

    // The table size is a power of two starting at 16, because indexOf masks with size - 1. It
    // doubles until at most three quarters of the slots are used. For 13 entries, 48 < 52, so the
    // size becomes 32; for 12 entries, 48 < 48 is false, so it stays 16.
    std::size_t size = 16;
    while (3 * size < 4 * entries.size()) // at most three quarters used
        size *= 2;
    m_table.resize(size);
    const std::string_view text = m_text;
    for (const Entry& entry : entries) {
        const std::string_view stored = text.substr(entry.start, entry.length);
        // Key and value are trimmed views into m_text. Their offsets below are taken as distances
        // from text.data().
        const std::string_view key = blanksTrimmed(stored.substr(0, entry.equals));
        const std::string_view value = blanksTrimmed(stored.substr(entry.equals + 1));
        const std::uint32_t hash = hashOf(key);
        // indexOf gives either the slot already holding this key, compared without regard to case,
        // or the first unused slot on the probe path.
        Slot& slot = m_table[indexOf(key, hash)];
        // The first entry of a key is the one a scan from the start would stop at.
        if (slot.keyStart != Slot::unused)
            continue;
        // Offsets and lengths are narrowed to 32 bits.
        slot = {hash, static_cast<std::uint32_t>(key.data() - text.data()),
                static_cast<std::uint32_t>(key.size()),
                static_cast<std::uint32_t>(value.data() - text.data()),
                static_cast<std::uint32_t>(value.size())};
    }
}

std::size_t ParsedFile::indexOf(std::string_view key, std::uint32_t hash) const
{
    const std::size_t mask = m_table.size() - 1;
    // Linear probing. The loop always ends because the load limit leaves unused slots.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_table[at];
        if (slot.keyStart == Slot::unused ||
            (slot.hash == hash &&
             equalsIgnoringCase(std::string_view(m_text).substr(slot.keyStart, slot.keyLength), key)))
            return at;
    }
}

std::optional<std::string> ParsedFile::valueOf(const std::string& key) const
{
    // The key is trimmed the same way the constructor trimmed stored keys. A missing key ends at
    // an unused slot and gives nullopt.
    const std::string_view wanted = blanksTrimmed(key);
    const Slot& slot = m_table[indexOf(wanted, hashOf(wanted))];
    if (slot.keyStart == Slot::unused)
        return std::nullopt;
    return std::string(std::string_view(m_text).substr(slot.valueStart, slot.valueLength));
}

const ParsedFile* ParsedFileCache::find(const std::string& path, const FileStamp& stamp) const
{
    for (const Kept& kept : m_files) {
        // Both the path and the stamp must match exactly, so a file whose stamp has changed
        // misses.
        if (kept.path == path && kept.stamp == stamp)
            return kept.parsed.get();
    }
    return nullptr;
}

bool ParsedFileCache::worthParsing(const std::string& path, const FileStamp& stamp) const
{
    // Files up to parsedAtOnce bytes are always worth parsing. A larger file must first be scanned
    // scansBeforeParsing times under the same stamp.
    if (stamp.stat.length <= parsedAtOnce)
        return true;
    const auto seen = std::ranges::find(m_scanned, path, &Scanned::path);
    return seen != m_scanned.end() && seen->stamp == stamp && seen->scans >= scansBeforeParsing;
}

void ParsedFileCache::scanned(const std::string& path, const FileStamp& stamp)
{
    if (stamp.stat.length <= parsedAtOnce)
        return;
    const auto seen = std::ranges::find(m_scanned, path, &Scanned::path);
    int scans = 1;
    if (seen != m_scanned.end()) {
        // A changed stamp restarts the count at 1. The entry for the path moves to the back, and
        // when the list is full and the path is new the front, oldest, entry is dropped.
        if (seen->stamp == stamp)
            scans += seen->scans;
        m_scanned.erase(seen);
    } else if (m_scanned.size() == capacity) {
        m_scanned.erase(m_scanned.begin());
    }
    m_scanned.push_back({path, stamp, scans});
}

const ParsedFile& ParsedFileCache::keep(const std::string& path, const FileStamp& stamp, platform::File& file)
{
    auto parsed = std::make_unique<ParsedFile>(file, stamp.stat.length);
    // Any older parse of the same path is removed first, so that a full cache evicts some other
    // path.
    std::erase_if(m_files, [&path](const Kept& kept) { return kept.path == path; });
    if (m_files.size() == capacity)
        m_files.erase(m_files.begin());
    m_files.push_back({path, stamp, std::move(parsed)});
    // The reference points into the unique_ptr's ParsedFile and stays usable until a later keep,
    // forget or clear removes that entry.
    return *m_files.back().parsed;
}

void ParsedFileCache::forget(const std::string& text)
{
    // Compares only the path, normalized as ForgetCached normalizes text.
    std::erase_if(m_files, [&text](const Kept& kept) { return upperCase(trimBlanks(kept.path)) == text; });
}

// --- Data's caches ----------------------------------------------------------------------------

TakenStamp Data::stampOf(const std::string& path)
{
    return takeStamp(m_services.files, m_services.files.stat(path));
}

std::optional<std::string> Data::cachedQuery(const std::string& path, const FileStamp& stamp,
                                             const std::string& key, bool& fromWriteCache)
{
    const std::string_view wantedPath = blanksTrimmed(path);
    const std::string_view wantedKey = blanksTrimmed(key);
    // Paths and keys are compared trimmed, and a slot whose path namesNoFile never matches.
    const auto matches = [&](const EntryColumns& slot) {
        const std::string_view slotPath = blanksTrimmed(slot.path);
        return !namesNoFile(slotPath) && slotPath == wantedPath && blanksTrimmed(slot.key) == wantedKey;
    };
    // The write ring is searched before the read ring, and fromWriteCache reports which one
    // answered.
    if (!m_writeCachingOff) {
        if (const EntryColumns* hit = m_caches->rings.write.find(stamp, matches)) {
            fromWriteCache = true;
            return std::string(blanksTrimmed(hit->value));
        }
    }
    fromWriteCache = false;
    if (const EntryColumns* hit = m_caches->rings.read.find(stamp, matches))
        return std::string(blanksTrimmed(hit->value));
    return std::nullopt;
}

void Data::recordQuery(const std::string& name, const std::string& key, const std::string& value,
                       const std::optional<TakenStamp>& unchangedStamp)
{
    const std::string path = ResolvePath(name);
    // A caller can pass the stamp it took before reading, so that the answer is tied to the
    // version actually read.
    const TakenStamp stamp = unchangedStamp ? *unchangedStamp : stampOf(path);
    m_caches->rings.read.record(stamp, {trimBlanks(path), trimBlanks(key), trimBlanks(value)});
}

bool Data::writeAlreadyCached(const std::string& path, const std::string& key, const std::string& value)
{
    const std::string_view wantedPath = blanksTrimmed(path);
    const std::string_view wantedKey = blanksTrimmed(key);
    const std::string_view wantedValue = blanksTrimmed(value);
    // Unlike cachedQuery, the value must match too, and neither namesNoFile nor m_writeCachingOff
    // is consulted.
    return m_caches->rings.write.find(stampOf(path).stamp, [&](const EntryColumns& slot) {
        return blanksTrimmed(slot.path) == wantedPath && blanksTrimmed(slot.key) == wantedKey &&
               blanksTrimmed(slot.value) == wantedValue;
    }) != nullptr;
}

void Data::recordWrite(const std::string& path, const std::string& key, const std::string& value)
{
    // Another program may take the file away as soon as it is written (the engine takes a finished
    // request at once): the write stands, and no file is left to record it for.
    const std::optional<platform::FileStat> stat = m_services.files.ordinaryFileStat(path);
    if (stat)
        m_caches->rings.write.record(takeStamp(m_services.files, *stat), {trimBlanks(path), key, value});
}

std::optional<std::int32_t> Data::cachedNextFreeSerial(const std::string& name, const std::string& path,
                                                       const std::string& prefix)
{
    const SerialColumns* hit =
        m_caches->rings.serial.find(stampOf(path).stamp, [&](const SerialColumns& slot) {
            // Name and prefix are compared exactly, untrimmed, while forget matches them trimmed
            // and upper-cased.
            return slot.name == name && slot.prefix == prefix;
        });
    return hit ? std::optional(hit->number) : std::nullopt;
}

void Data::recordNextFreeSerial(const std::string& name, const std::string& path, const std::string& prefix,
                                std::int32_t next)
{
    // The stamp is taken at recording time, after the caller computed next.
    m_caches->rings.serial.record(stampOf(path), {name, prefix, next});
}

std::optional<LineEntry> Data::cachedLine(const std::string& name, const std::string& path,
                                          std::int32_t number)
{
    const LineColumns* hit = m_caches->rings.line.find(stampOf(path).stamp, [&](const LineColumns& slot) {
        return slot.name == name && slot.number == number;
    });
    return hit ? std::optional(hit->entry) : std::nullopt;
}

void Data::recordLine(const std::string& name, const std::string& path, std::int32_t number,
                      const LineEntry& entry)
{
    m_caches->rings.line.record(stampOf(path), {name, number, entry});
}

std::optional<std::int32_t> Data::cachedLineCount(const std::string& name, const std::string& path)
{
    const LineCountColumns* hit = m_caches->rings.lineCount.find(
        stampOf(path).stamp, [&](const LineCountColumns& slot) { return slot.name == name; });
    return hit ? std::optional(hit->count) : std::nullopt;
}

void Data::recordLineCount(const std::string& name, const std::string& path, std::int32_t count)
{
    m_caches->rings.lineCount.record(stampOf(path), {name, count});
}

void Data::ClearCaches()
{
    // Both the rings and the parsed files are emptied, so no cached answer survives.
    m_caches->rings.clear();
    m_caches->parsedFiles.clear();
}

void Data::ForgetCached(std::string& text)
{
    // The caller's text is rewritten in place to its trimmed, upper-cased form, which both forget
    // calls expect.
    text = upperCase(trimBlanks(text));
    m_caches->rings.forget(text);
    m_caches->parsedFiles.forget(text);
}

} // namespace databank

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "databank/text.h"
#include "platform/file_system.h"

// What the databank keeps of the files it read and wrote: the stamps by which it notices change,
// the five rings of recent answers, and the parsed versions of the databanks read last.

namespace databank {

// What the caches compare to notice that a databank file changed. Two stamps are equal only when
// the file is the same file (device, inode) with the same length, modification and change times,
// each to the nanosecond.
struct FileStamp
{
    platform::FileStat stat;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A stamp as it was taken. File times advance in coarse steps, so two versions of a file written
// within one step, with one length, carry the same stamp. A stamp taken while its times were that
// recent is not settled: what was learnt of the file under it may belong to an earlier version than
// a later look-up with the same stamp sees, so it must never answer one.
struct TakenStamp
{
    FileStamp stamp;
    bool settled = false;
};

// The stamp of the file that stat describes, taken now.
TakenStamp takeStamp(platform::FileSystem& files, const platform::FileStat& stat);

// A ring of three slots. Recording moves the ring index on first and then fills the slot it names,
// so the first entry of a run lands in slot 1 and each new entry replaces the oldest.
template <typename Columns> class CacheRing
{
  public:
    static constexpr std::size_t slotCount = 3;

    struct Slot
    {
        std::optional<FileStamp> stamp; // none in a slot never filled or emptied
        bool settled = false;           // see TakenStamp
        Columns columns;
    };

    void record(const TakenStamp& stamp, Columns columns);
    // The columns of the newest slot that holds stamp, was recorded under a settled stamp and whose
    // columns match; nothing when none does.
    const Columns* find(const FileStamp& stamp, const std::function<bool(const Columns&)>& matches) const;
    // Empties every slot and sets the index to 0.
    void clear();
    // Empties the slots whose columns belong; the index stays.
    void forget(const std::function<bool(const Columns&)>& belongs);

    std::size_t index() const { return m_index; }
    const Slot& slot(std::size_t number) const { return m_slots.at(number); }

  private:
    std::array<Slot, slotCount> m_slots;
    std::size_t m_index = 0;
};

// ReadCache and WriteCache: the databank by its resolved path.
struct EntryColumns
{
    std::string path;
    std::string key;
    std::string value;
};

// SerialCache: the databank by its name as the caller passed it, likewise the prefix.
struct SerialColumns
{
    std::string name;
    std::string prefix;
    std::int32_t number = 0;
};

struct LineColumns
{
    std::string name;
    std::int32_t number = 0;
    LineEntry entry;
};

struct LineCountColumns
{
    std::string name;
    std::int32_t count = 0;
};

struct CacheRings
{
    CacheRing<EntryColumns> read;
    CacheRing<EntryColumns> write;
    CacheRing<SerialColumns> serial;
    CacheRing<LineColumns> line;
    CacheRing<LineCountColumns> lineCount;

    void clear();
    // Empties the slots of every ring whose identifying columns, trimmed and upper-cased, equal
    // text (already in that form).
    void forget(const std::string& text);
};

// The entries of one version of a databank file, read once: for each key the value of its first
// entry, found by the rule by which Query matches keys (trimmed, regardless of case).
class ParsedFile
{
  public:
    // Reads file from where it stands to its end; length is the file's length, at most 4 GiB.
    ParsedFile(platform::File& file, std::uint64_t length);

    // The value of the first entry whose key matches key, trimmed; nothing when no entry does.
    std::optional<std::string> valueOf(const std::string& key) const;

  private:
    // An entry of the open-addressing table: where the key and the value stand in the text.
    struct Slot
    {
        static constexpr std::uint32_t unused = UINT32_MAX;
        std::uint32_t hash = 0;
        std::uint32_t keyStart = unused;
        std::uint32_t keyLength = 0;
        std::uint32_t valueStart = 0;
        std::uint32_t valueLength = 0;
    };

    // The index of the slot holding key, or of the free slot where it belongs.
    std::size_t indexOf(std::string_view key, std::uint32_t hash) const;

    // The lines one after the other.
    std::string m_text;
    std::vector<Slot> m_table; // a power of two long, at most three quarters used
};

// The databanks read last, each kept with the stamp it had when it was read, so that reading a key
// of an unchanged databank needs no scan of the file. Only versions read under a settled stamp are
// kept (see TakenStamp). Lies below the cache rings: it answers only what reading the file would.
class ParsedFileCache
{
  public:
    // Larger databanks are only ever scanned.
    static constexpr std::uint64_t largestFile = std::uint64_t{1} << 30;
    // Up to this length a databank is parsed at its first look-up under a settled stamp; a longer
    // one only once scans found it unchanged this many times: parsing costs several scans, and a
    // large databank that is rewritten often (the return databank of a long listing, whose flags
    // are read one or two at a time before the next change) would be parsed for nothing.
    static constexpr std::uint64_t parsedAtOnce = 64 * 1024;
    static constexpr int scansBeforeParsing = 2;

    // The parsed version of the file at path that has stamp, or nothing.
    const ParsedFile* find(const std::string& path, const FileStamp& stamp) const;
    // Whether the file at path with stamp is to be parsed now rather than scanned.
    bool worthParsing(const std::string& path, const FileStamp& stamp) const;
    // Notes that the file at path was scanned under stamp.
    void scanned(const std::string& path, const FileStamp& stamp);
    // Reads the open file of path to its end and keeps it under stamp, in place of any other version
    // of path and of the databank read longest ago.
    const ParsedFile& keep(const std::string& path, const FileStamp& stamp, platform::File& file);
    void clear()
    {
        m_files.clear();
        m_scanned.clear();
    }
    // Drops the files whose path, trimmed and upper-cased, equals text.
    void forget(const std::string& text);

  private:
    static constexpr std::size_t capacity = 4;

    struct Kept
    {
        std::string path;
        FileStamp stamp;
        std::unique_ptr<ParsedFile> parsed;
    };
    std::vector<Kept> m_files; // oldest first
    // How often scans read each large databank under the last stamp they found, oldest first.
    struct Scanned
    {
        std::string path;
        FileStamp stamp;
        int scans = 0;
    };
    std::vector<Scanned> m_scanned;
};

// Everything one Data keeps of the files it read and wrote.
struct Caches
{
    CacheRings rings;
    ParsedFileCache parsedFiles;
};

} // namespace databank

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "databank/file_stamp.h"
#include "platform/file_system.h"

namespace databank {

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

    // The parsed version of the file at path that has stamp, or nothing.
    const ParsedFile* find(const std::string& path, const FileStamp& stamp) const;
    // Reads the open file of path to its end and keeps it under stamp, in place of any other version
    // of path and of the databank read longest ago.
    const ParsedFile& keep(const std::string& path, const FileStamp& stamp, platform::File& file);
    void clear() { m_files.clear(); }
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
};

} // namespace databank

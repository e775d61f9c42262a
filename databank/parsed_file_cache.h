#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "databank/file_stamp.h"
#include "platform/file_system.h"

namespace databank {

// The entries of one version of a databank file, read once: for each key (trimmed, upper-cased) the
// value of its first entry, trimmed.
class ParsedFile
{
  public:
    // Reads file from where it stands to its end.
    explicit ParsedFile(platform::File& file);

    // The value of the first entry whose key matches key as Query matches keys; nothing when no
    // entry does.
    std::optional<std::string> valueOf(const std::string& key) const;

  private:
    std::unordered_map<std::string, std::string> m_firstValues;
};

// The databanks read last, each kept with the stamp it had when it was read, so that reading a key
// of an unchanged databank needs no scan of the file. Only versions read under a settled stamp are
// kept (see TakenStamp). Lies below the cache rings: it answers only what reading the file would.
class ParsedFileCache
{
  public:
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

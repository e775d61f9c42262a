#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "databank/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace databank {

// A new hidden file in the directory of a databank, to be written whole and then put in the
// databank's place at once. Deleted again unless it was put in place.
class SiblingFile
{
  public:
    // creation is how the file is made: OpenMode::CreateExclusive, or OpenMode::CreatePrivate for a
    // file that only this user may read or write, which it stays once in place.
    SiblingFile(platform::FileSystem& files, const platform::Clock& clock, const std::string& databankPath,
                platform::OpenMode creation = platform::OpenMode::CreateExclusive);
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;
    ~SiblingFile();

    int number() const { return m_file->number(); }
    void write(std::string_view bytes) { m_file->write(bytes); }
    // Writes the lines of previous from where it stands to its end, each ended by CR LF, as edit
    // leaves them (edit gets each line with its index from 0 and gives false to leave it out), then
    // the lines tail gives, each ended by CR LF. Gathers them into writes of about 64 KiB; original,
    // when given, receives every line of previous unchanged, a write of it before each write of this
    // file that holds lines of previous.
    void writeLines(platform::File& previous, const std::function<bool(std::size_t, std::string&)>& edit,
                    const LineSource& tail, platform::File* original);

    // Flushes the content to disk and puts it in place of the databank, replacing it.
    void replaceDatabank();
    // Flushes the content to disk and puts it at the databank's path only if no file stands
    // there; false (and nothing changed) when one does.
    bool createDatabank();

  private:
    void finish();

    platform::FileSystem& m_files;
    std::string m_databankPath;
    std::string m_path;
    std::unique_ptr<platform::File> m_file;
    bool m_placed = false;
};

} // namespace databank

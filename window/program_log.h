#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/services.h"

namespace window {

// The program's own log, "\MOXDESK.LOG" in the program's directory (or, for an installed program
// or one whose directory takes no file, in the user's state directory). It holds its file (and file
// number) from start-up to the end of the program. Lines are gathered in memory and reach the file
// in large writes: when enough have gathered, at flush(), and when the log ends with the program.
// A log that would pass its size bound rolls over: the file becomes "MOXDESK.LOG.1" (replacing an
// older one) and a new MOXDESK.LOG starts, so the log never takes more than twice its bound.
class ProgramLog
{
  public:
    // A longer line is cut, saying so: lines may quote texts of any length from outside.
    static constexpr std::size_t MaxLineBytes = 8192;
    // A refresh of 10,000 entries writes about 0.8 MB: this keeps the last few dozen.
    static constexpr std::uint64_t RollOverBytes = 8 * 1024 * 1024;

    explicit ProgramLog(std::uint64_t rollOverBytes = RollOverBytes) : m_rollOverBytes(rollOverBytes) {}
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // Opens the log, replacing what an earlier run left. Throws platform::Failure; the log then
    // stays closed.
    void open(platform::FileSystem& files, const std::string& programDirectory);
    // Opens the log in the program's directory, or, when that fails (an installed program's directory
    // is not the user's to write), in the user's state directory for MOXDESK, made when missing.
    // Throws platform::Failure when neither can hold it.
    void openWhereWritable(platform::Services services);

    // The directory the log was opened in, empty while it is closed: the program's own files that
    // must be writable go beside it.
    const std::string& directory() const { return m_directory; }

    // Writes one line followed by CR LF. Never fails: while the log is closed, or when the write
    // fails, the line is skipped.
    void write(std::string_view line);
    // Hands the lines gathered so far to the file. Never fails: when the write fails, they are
    // skipped.
    void flush();

    // A number as the log writes it: the place of the sign (a blank, or "-") before it and one
    // blank after it.
    static std::string number(std::int64_t value);

  private:
    // Moves the full log aside and starts a new one; the log stays closed when that fails.
    void rollOver();

    std::uint64_t m_rollOverBytes;
    platform::FileSystem* m_files = nullptr;
    std::unique_ptr<platform::File> m_file;
    std::string m_directory;
    std::string m_pending;
    std::uint64_t m_written = 0; // bytes in the file open now
};

} // namespace window

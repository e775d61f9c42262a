#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace platform {
class Clock;
class FileSystem;
} // namespace platform

namespace engine {

// The engine's log: each line, with the date and time in front, is appended to its log file and
// written to standard error (or the stream given). Request texts come from outside, so control
// characters in them are shown escaped and can never start a line of their own, and a line longer
// than MaxLineBytes is cut, saying so, so that no request can make the log grow by its own size.
// A line that would take the file past rollOverBytes rolls the log over first: the file becomes
// "mox-engine.log.1" (replacing an older one) and a new log starts, so the log never takes more than
// twice its bound.
class EngineLog
{
  public:
    static constexpr std::size_t MaxLineBytes = 8192;
    static constexpr std::uint64_t RollOverBytes = 8 * 1024 * 1024;

    EngineLog(platform::FileSystem& files, platform::Clock& clock, std::string path, std::ostream& errors,
              std::uint64_t rollOverBytes = RollOverBytes);

    void write(const std::string& text);

  private:
    platform::FileSystem& m_files;
    platform::Clock& m_clock;
    std::string m_path;
    std::ostream& m_errors;
    std::uint64_t m_rollOverBytes;
    bool m_fileFailed = false;
};

// text with bytes below 32 and 127 written as \xHH.
std::string printable(const std::string& text);

} // namespace engine

/*
 * Writes timestamped, escaped and length-bounded lines to the error stream and to a log file. When
 * the next line would push the file past m_rollOverBytes, the file first rolls over to a ".1"
 * name. The file is opened anew for each line, so no handle is held between writes. After the
 * first file failure, m_fileFailed stops all file attempts and only the stream gets lines.
 */
#include "engine/engine_log.h"

#include <cstdio>
#include <memory>

#include "basics/date_time_text.h"
#include "basics/text_bounds.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace engine {

EngineLog::EngineLog(platform::FileSystem& files, platform::Clock& clock, std::string path,
                     std::ostream& errors, std::uint64_t rollOverBytes)
    : m_files(files), m_clock(clock), m_path(std::move(path)), m_errors(errors),
      m_rollOverBytes(rollOverBytes)
{
}

void EngineLog::write(const std::string& text)
{
    // printable runs before the bound, so the cut applies to the escaped text.
    const std::string line = basics::dateTimeText(m_clock.now(), "YYYY-MM-DD hh:mm:ss ") +
                             basics::boundedLogLine(printable(text), MaxLineBytes) + "\n";
    // Written to the stream first, so the line appears there even when the file write then fails.
    m_errors << line << std::flush;
    if (m_fileFailed)
        return;
    try {
        std::unique_ptr<platform::File> file = m_files.open(m_path, platform::OpenMode::Append);
        const std::uint64_t length = file->stat().length;
        // length > 0 keeps an empty log from rolling over for one oversized line. With
        // rollOverBytes 100, a 90-byte file and a 20-byte line roll over, and the line starts the
        // new file.
        if (length > 0 && length + line.size() > m_rollOverBytes) {
            // The handle is closed before the file is replaced under its name.
            file.reset();
            m_files.replace(m_path, m_path + ".1");
            file = m_files.open(m_path, platform::OpenMode::Append);
        }
        file->write(line);
    } catch (const platform::Failure& failure) {
        m_fileFailed = true;
        m_errors << "mox-engine: logging to standard error only: " << failure.what() << std::endl;
    }
}

std::string printable(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            // Byte 0x1B becomes the four characters \x1B; the 8-byte buffer holds those and the
            // terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            result += escaped;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace engine

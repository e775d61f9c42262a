#include "window/program_log.h"

#include "engine_link/guarding.h"
#include "engine_link/window_port.h"
#include "platform/text_bounds.h"
#include "platform/windows_path.h"

namespace window {

void ProgramLog::open(platform::FileSystem& files, const std::string& programDirectory)
{
    m_file.reset();
    m_file = files.open((platform::WindowsPath(programDirectory) / "MOXDESK.LOG").text(),
                        platform::OpenMode::Create);
}

void ProgramLog::write(std::string_view line)
{
    if (!m_file)
        return;
    std::string bytes = platform::boundedLogLine(line, MaxLineBytes) + "\r\n";
    engine_link::guarded([&] { m_file->write(bytes); });
}

// The engine link's poll tick writes numbers into this log too; both follow one rule.
std::string ProgramLog::number(std::int64_t value)
{
    return engine_link::logNumber(value);
}

} // namespace window

#include "window/program_log.h"

#include "basics/text_bounds.h"
#include "basics/windows_path.h"
#include "engine_link/guarding.h"
#include "engine_link/window_port.h"
#include "platform/failure.h"
#include "platform/user_directories.h"

namespace window {

namespace {

// A refresh writes four lines an entry; gathering them spares a system call for each, and a write
// of this size costs the same as a small one.
constexpr std::size_t FlushThreshold = 64 * 1024;

} // namespace

ProgramLog::~ProgramLog()
{
    flush();
}

void ProgramLog::open(platform::FileSystem& files, const std::string& programDirectory)
{
    flush();
    m_file.reset();
    m_directory.clear();
    m_file = files.open((basics::WindowsPath(programDirectory) / "MOXDESK.LOG").text(),
                        platform::OpenMode::Create);
    m_directory = programDirectory;
}

void ProgramLog::openWhereWritable(platform::Services services)
{
    try {
        open(services.files, services.environment.programDirectory());
    } catch (const platform::Failure&) {
        open(services.files, platform::userStateDirectory(services.environment, services.drives, "moxdesk"));
    }
}

void ProgramLog::write(std::string_view line)
{
    if (!m_file)
        return;
    // A line within bounds, as nearly all are, goes in as it stands, without a copy of its own.
    if (line.size() <= MaxLineBytes)
        m_pending += line;
    else
        m_pending += basics::boundedLogLine(line, MaxLineBytes);
    m_pending += "\r\n";
    if (m_pending.size() >= FlushThreshold)
        flush();
}

void ProgramLog::flush()
{
    if (!m_file || m_pending.empty())
        return;
    engine_link::guarded([&] { m_file->write(m_pending); });
    m_pending.clear();
}

// The engine link's poll tick writes numbers into this log too; both follow one rule.
std::string ProgramLog::number(std::int64_t value)
{
    return engine_link::logNumber(value);
}

} // namespace window

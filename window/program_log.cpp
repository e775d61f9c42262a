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

std::string pathIn(const std::string& directory)
{
    return (basics::WindowsPath(directory) / "MOXDESK.LOG").text();
}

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
    m_file = files.open(pathIn(programDirectory), platform::OpenMode::Create);
    m_files = &files;
    m_directory = programDirectory;
    m_written = 0;
}

void ProgramLog::openWhereWritable(platform::Services services)
{
    if (!services.environment.programInstalled()) {
        try {
            open(services.files, services.environment.programDirectory());
            return;
        } catch (const platform::Failure&) {
        }
    }
    open(services.files, platform::userStateDirectory(services.environment, services.drives, "moxdesk"));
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
    if (m_written > 0 && m_written + m_pending.size() > m_rollOverBytes)
        rollOver();
    if (m_file) {
        engine_link::guarded([&] { m_file->write(m_pending); });
        m_written += m_pending.size();
    }
    m_pending.clear();
}

void ProgramLog::rollOver()
{
    const std::string path = pathIn(m_directory);
    m_file.reset();
    // A log that cannot be moved aside starts again all the same: it stays within its bound.
    engine_link::guarded([&] { m_files->replace(path, path + ".1"); });
    engine_link::guarded([&] { m_file = m_files->open(path, platform::OpenMode::Create); });
    m_written = 0;
}

// The engine link's poll tick writes numbers into this log too; both follow one rule.
std::string ProgramLog::number(std::int64_t value)
{
    return engine_link::logNumber(value);
}

} // namespace window

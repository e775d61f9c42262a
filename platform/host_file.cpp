/*
 * Reads a host file line by line through a 64 KiB buffer made on the first read. refill moves the
 * buffer along the file, and readLine cuts lines at CR, CRLF or the end of the file; a lone LF
 * stays part of the line. bufferWritten keeps buffered bytes equal to what writes put in the file.
 */
#include "platform/host_file.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

} // namespace

bool HostFile::refill()
{
    // The buffer's file offset moves past the whole old block, so it stays the offset of
    // m_buffer[0] for the next one.
    m_bufferStart += m_end;
    m_begin = 0;
    m_end = 0;
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    m_end = readSome(m_buffer.get(), bufferSize);
    return m_end > 0;
}

bool HostFile::readLine(std::string& line)
{
    line.clear();
    bool readAny = false;
    for (;;) {
        if (m_begin == m_end && !refill())
            return readAny;
        readAny = true;
        const char* start = m_buffer.get() + m_begin;
        const char* stop = m_buffer.get() + m_end;
        const char* cr = std::find(start, stop, '\r');
        line.append(start, cr);
        m_begin += static_cast<std::size_t>(cr - start);
        if (cr == stop)
            continue;
        ++m_begin; // the CR
        // When a CR ends the block, the next block is read to see whether an LF follows, so a CRLF
        // split across two blocks still ends only one line.
        if (m_begin == m_end && !refill())
            return true;
        if (m_buffer[m_begin] == '\n')
            ++m_begin;
        return true;
    }
}

void HostFile::bufferWritten(std::uint64_t start, std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t offset = start + i;
        // Only written bytes inside the buffered block are changed; bytes outside it are read
        // later from the file itself.
        if (offset >= m_bufferStart && offset < m_bufferStart + m_end)
            m_buffer[offset - m_bufferStart] = bytes[i];
    }
}

} // namespace platform

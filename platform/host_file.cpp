#include "platform/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/system_call.h"

namespace platform {

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

off_t offsetOf(std::uint64_t position, const std::string& path)
{
    if (position == 0)
        throw Failure(FailureKind::InvalidArgument, "Byte positions count from 1: " + path);
    return static_cast<off_t>(position - 1);
}

} // namespace

FileStat fileStatOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_size),
            status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec,
            status.st_ino,
            status.st_dev};
}

HostFile::HostFile(int fd, std::string path, FileNumber number)
    : File(std::move(number)), m_fd(fd), m_path(std::move(path))
{
}

HostFile::~HostFile()
{
    ::close(m_fd);
}

bool HostFile::refill()
{
    m_bufferStart += m_end;
    m_begin = 0;
    m_end = 0;
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    const ssize_t count = retryOnInterrupt([&] { return ::read(m_fd, m_buffer.get(), bufferSize); });
    if (count < 0)
        throw failureFromErrno(errno, "read", m_path);
    m_end = static_cast<std::size_t>(count);
    return count > 0;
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
        if (m_begin == m_end && !refill())
            return true;
        if (m_buffer[m_begin] == '\n')
            ++m_begin;
        return true;
    }
}

void HostFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(m_fd, bytes.data(), bytes.size()); });
        if (count < 0)
            throw failureFromErrno(errno, "write", m_path);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

int HostFile::readByte(std::uint64_t position)
{
    unsigned char byte = 0;
    const off_t offset = offsetOf(position, m_path);
    const ssize_t count = retryOnInterrupt([&] { return ::pread(m_fd, &byte, 1, offset); });
    if (count < 0)
        throw failureFromErrno(errno, "read", m_path);
    return count == 0 ? -1 : byte;
}

void HostFile::writeByte(std::uint64_t position, unsigned char byte)
{
    const auto character = static_cast<char>(byte);
    writeAt(position, std::string_view(&character, 1));
}

void HostFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    const auto start = static_cast<std::uint64_t>(offsetOf(position, m_path));
    std::uint64_t at = start;
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t count = retryOnInterrupt(
            [&] { return ::pwrite(m_fd, rest.data(), rest.size(), static_cast<off_t>(at)); });
        if (count < 0)
            throw failureFromErrno(errno, "write", m_path);
        if (count == 0)
            throw Failure(FailureKind::Io, "Cannot write " + m_path + ": nothing was written");
        rest.remove_prefix(static_cast<std::size_t>(count));
        at += static_cast<std::uint64_t>(count);
    }
    // Lines still buffered must read as the file now stands.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t offset = start + i;
        if (offset >= m_bufferStart && offset < m_bufferStart + m_end)
            m_buffer[offset - m_bufferStart] = bytes[i];
    }
}

void HostFile::sync()
{
    if (retryOnInterrupt([&] { return ::fsync(m_fd); }) != 0)
        throw failureFromErrno(errno, "flush", m_path);
}

void HostFile::truncate(std::uint64_t length)
{
    if (retryOnInterrupt([&] { return ::ftruncate(m_fd, static_cast<off_t>(length)); }) != 0)
        throw failureFromErrno(errno, "truncate", m_path);
}

bool HostFile::tryLock()
{
    if (retryOnInterrupt([&] { return ::flock(m_fd, LOCK_EX | LOCK_NB); }) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    throw failureFromErrno(errno, "lock", m_path);
}

bool HostFile::lockedElsewhere()
{
    if (retryOnInterrupt([&] { return ::flock(m_fd, LOCK_SH | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK)
            return true;
        throw failureFromErrno(errno, "lock", m_path);
    }
    if (::flock(m_fd, LOCK_UN) != 0)
        throw failureFromErrno(errno, "unlock", m_path);
    return false;
}

FileStat HostFile::stat()
{
    struct stat status
    {
    };
    if (::fstat(m_fd, &status) != 0)
        throw failureFromErrno(errno, "read the attributes of", m_path);
    return fileStatOf(status);
}

} // namespace platform

#include "platform/host_file.h"

#include <cerrno>
#include <cstring>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/system_call.h"

namespace platform {

namespace {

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
    : BufferedFile(std::move(number), std::move(path)), m_fd(fd)
{
}

HostFile::~HostFile()
{
    ::close(m_fd);
}

std::size_t HostFile::readSome(char* buffer, std::size_t size)
{
    const ssize_t count = retryOnInterrupt([&] { return ::read(m_fd, buffer, size); });
    if (count < 0)
        throw failureFromErrno(errno, "read", path());
    return static_cast<std::size_t>(count);
}

void HostFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(m_fd, bytes.data(), bytes.size()); });
        if (count < 0)
            throw failureFromErrno(errno, "write", path());
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

int HostFile::readByte(std::uint64_t position)
{
    unsigned char byte = 0;
    const off_t offset = offsetOf(position, path());
    const ssize_t count = retryOnInterrupt([&] { return ::pread(m_fd, &byte, 1, offset); });
    if (count < 0)
        throw failureFromErrno(errno, "read", path());
    return count == 0 ? -1 : byte;
}

void HostFile::writeByte(std::uint64_t position, unsigned char byte)
{
    const auto character = static_cast<char>(byte);
    writeAt(position, std::string_view(&character, 1));
}

void HostFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    const auto start = static_cast<std::uint64_t>(offsetOf(position, path()));
    std::uint64_t at = start;
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t count = retryOnInterrupt(
            [&] { return ::pwrite(m_fd, rest.data(), rest.size(), static_cast<off_t>(at)); });
        if (count < 0)
            throw failureFromErrno(errno, "write", path());
        if (count == 0)
            throw Failure(FailureKind::Io, "Cannot write " + path() + ": nothing was written");
        rest.remove_prefix(static_cast<std::size_t>(count));
        at += static_cast<std::uint64_t>(count);
    }
    bufferWritten(start, bytes);
}

void HostFile::sync()
{
    if (retryOnInterrupt([&] { return ::fsync(m_fd); }) != 0)
        throw failureFromErrno(errno, "flush", path());
}

void HostFile::truncate(std::uint64_t length)
{
    if (retryOnInterrupt([&] { return ::ftruncate(m_fd, static_cast<off_t>(length)); }) != 0)
        throw failureFromErrno(errno, "truncate", path());
}

bool HostFile::tryLock()
{
    if (retryOnInterrupt([&] { return ::flock(m_fd, LOCK_EX | LOCK_NB); }) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    throw failureFromErrno(errno, "lock", path());
}

bool HostFile::lockedElsewhere()
{
    if (retryOnInterrupt([&] { return ::flock(m_fd, LOCK_SH | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK)
            return true;
        throw failureFromErrno(errno, "lock", path());
    }
    if (::flock(m_fd, LOCK_UN) != 0)
        throw failureFromErrno(errno, "unlock", path());
    return false;
}

FileStat HostFile::stat()
{
    struct stat status
    {
    };
    if (::fstat(m_fd, &status) != 0)
        throw failureFromErrno(errno, "read the attributes of", path());
    return fileStatOf(status);
}

} // namespace platform

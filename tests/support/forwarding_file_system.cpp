#include "tests/support/forwarding_file_system.h"

namespace testsupport {

namespace {

// The forwarding file holds no number of its own: the inner file holds the one it shows.
platform::FileNumbers& unheld()
{
    static platform::FileNumbers numbers;
    return numbers;
}

} // namespace

ForwardingFile::ForwardingFile(std::unique_ptr<platform::File> inner)
    : File(platform::FileNumber(unheld(), inner->number())), m_inner(std::move(inner))
{
}

bool ForwardingFile::readLine(std::string& line)
{
    beforeCall();
    return m_inner->readLine(line);
}

void ForwardingFile::write(std::string_view bytes)
{
    beforeCall();
    m_inner->write(bytes);
}

int ForwardingFile::readByte(std::uint64_t position)
{
    beforeCall();
    return m_inner->readByte(position);
}

void ForwardingFile::writeByte(std::uint64_t position, unsigned char byte)
{
    beforeCall();
    m_inner->writeByte(position, byte);
}

void ForwardingFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    beforeCall();
    m_inner->writeAt(position, bytes);
}

void ForwardingFile::sync()
{
    beforeCall();
    m_inner->sync();
}

void ForwardingFile::truncate(std::uint64_t length)
{
    beforeCall();
    m_inner->truncate(length);
}

bool ForwardingFile::tryLock()
{
    beforeCall();
    return m_inner->tryLock();
}

platform::FileStat ForwardingFile::stat()
{
    beforeCall();
    return m_inner->stat();
}

std::vector<std::string> ForwardingFileSystem::listFiles(const std::string& pattern)
{
    beforeCall();
    return m_inner.listFiles(pattern);
}

std::vector<std::string> ForwardingFileSystem::listDirectories(const std::string& directory)
{
    beforeCall();
    return m_inner.listDirectories(directory);
}

bool ForwardingFileSystem::isDirectory(const std::string& path)
{
    beforeCall();
    return m_inner.isDirectory(path);
}

platform::FileStat ForwardingFileSystem::stat(const std::string& path)
{
    beforeCall();
    return m_inner.stat(path);
}

std::optional<platform::FileStat> ForwardingFileSystem::ordinaryFileStat(const std::string& path)
{
    beforeCall();
    return m_inner.ordinaryFileStat(path);
}

bool ForwardingFileSystem::timesSettled(const platform::FileStat& stat)
{
    beforeCall();
    return m_inner.timesSettled(stat);
}

std::unique_ptr<platform::File> ForwardingFileSystem::open(const std::string& path, platform::OpenMode mode)
{
    beforeCall();
    return m_inner.open(path, mode);
}

void ForwardingFileSystem::rename(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.rename(from, to);
}

void ForwardingFileSystem::replace(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.replace(from, to);
}

void ForwardingFileSystem::copy(const std::string& from, const std::string& to)
{
    beforeCall();
    m_inner.copy(from, to);
}

void ForwardingFileSystem::remove(const std::string& path)
{
    beforeCall();
    m_inner.remove(path);
}

int ForwardingFileSystem::removeMatching(const std::string& pattern)
{
    beforeCall();
    return m_inner.removeMatching(pattern);
}

void ForwardingFileSystem::createDirectory(const std::string& path)
{
    beforeCall();
    m_inner.createDirectory(path);
}

bool ForwardingFileSystem::sameContents(const std::string& pathA, const std::string& pathB)
{
    beforeCall();
    return m_inner.sameContents(pathA, pathB);
}

void ForwardingFileSystem::setModifiedTime(const std::string& path, std::int64_t seconds,
                                           std::int64_t nanoseconds)
{
    beforeCall();
    m_inner.setModifiedTime(path, seconds, nanoseconds);
}

std::string ForwardingFileSystem::realHostPath(const std::string& hostPath)
{
    beforeCall();
    return m_inner.realHostPath(hostPath);
}

} // namespace testsupport

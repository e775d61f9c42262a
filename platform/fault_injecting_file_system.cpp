/*
 * Wraps a real FileSystem so that tests can make a chosen operation throw. Every pass-through
 * first calls step or writeStep, which bump one counter and compare it with the step given to
 * failAt. Files opened through it are wrapped too, so their reads, writes and locks count on the
 * same counter as the directory operations.
 */
#include "platform/fault_injecting_file_system.h"

#include <cstring>

#include "platform/failure.h"

namespace platform {

namespace {

// An open file whose every operation is a step of its FaultInjectingFileSystem. It holds a file
// number of a table of its own: the numbers of these files are not what the tests look at.
class FaultInjectingFile : public File
{
  public:
    FaultInjectingFile(FaultInjectingFileSystem& owner, std::unique_ptr<File> real)
        : File(numbers().acquire()), m_owner(owner), m_real(std::move(real))
    {
    }

    bool readLine(std::string& line) override
    {
        m_owner.step();
        return m_real->readLine(line);
    }
    void write(std::string_view bytes) override
    {
        // When writeStep throws, only the half it landed reaches the file and the full write below
        // never runs; when it returns, the whole span is written once.
        m_owner.writeStep(bytes, [this](std::string_view half) { m_real->write(half); });
        m_real->write(bytes);
    }
    int readByte(std::uint64_t position) override
    {
        m_owner.step();
        return m_real->readByte(position);
    }
    void writeByte(std::uint64_t position, unsigned char byte) override
    {
        m_owner.step();
        m_real->writeByte(position, byte);
    }
    void writeAt(std::uint64_t position, std::string_view bytes) override
    {
        m_owner.writeStep(bytes,
                          [this, position](std::string_view half) { m_real->writeAt(position, half); });
        m_real->writeAt(position, bytes);
    }
    void sync() override
    {
        m_owner.step();
        m_real->sync();
    }
    void truncate(std::uint64_t length) override
    {
        m_owner.step();
        m_real->truncate(length);
    }
    bool tryLock() override
    {
        m_owner.step();
        return m_real->tryLock();
    }

  private:
    static FileNumbers& numbers()
    {
        // A single table for every FaultInjectingFile in the process, whichever file system opened
        // it.
        static FileNumbers table;
        return table;
    }

    // The owner must outlive the file, since every call goes back to it.
    FaultInjectingFileSystem& m_owner;
    std::unique_ptr<File> m_real;
};

} // namespace

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem& real) : m_real(real) {}

// Restarts the count, so failAt(3) lets the next two operations through and throws on the third.
void FaultInjectingFileSystem::failAt(int step, int osError, Persistence persistence, Mode mode)
{
    m_failAt = step;
    m_steps = 0;
    m_osError = osError;
    m_persistence = persistence;
    m_mode = mode;
}

bool FaultInjectingFileSystem::failingNow() const
{
    if (m_failAt == 0)
        return false;
    // With failAt(2), Once fails only step 2, while ForGood fails steps 2, 3, 4 and on.
    return m_persistence == Persistence::Once ? m_steps == m_failAt : m_steps >= m_failAt;
}

void FaultInjectingFileSystem::fail() const
{
    // The kind is always Io, whatever errno is given, so an injected ENOENT is not the NotFound
    // that absentIfNotFound turns into absence.
    throw Failure(FailureKind::Io,
                  "injected failure at step " + std::to_string(m_steps) + ": " + std::strerror(m_osError),
                  m_osError);
}

void FaultInjectingFileSystem::step()
{
    // The counter moves before the check, so a failing step is counted too. The mode is ignored
    // here, so under ShortWrite a non-write operation fails whole.
    ++m_steps;
    if (failingNow())
        fail();
}

std::vector<std::string> FaultInjectingFileSystem::listFiles(const std::string& pattern)
{
    step();
    return m_real.listFiles(pattern);
}

std::vector<std::string> FaultInjectingFileSystem::listDirectories(const std::string& directory)
{
    step();
    return m_real.listDirectories(directory);
}

bool FaultInjectingFileSystem::isDirectory(const std::string& path)
{
    step();
    return m_real.isDirectory(path);
}

FileStat FaultInjectingFileSystem::stat(const std::string& path)
{
    step();
    return m_real.stat(path);
}

std::unique_ptr<File> FaultInjectingFileSystem::open(const std::string& path, OpenMode mode)
{
    step();
    // One step is counted for the open itself and stays counted if the real open throws; the
    // returned file's operations count further steps.
    return std::make_unique<FaultInjectingFile>(*this, m_real.open(path, mode));
}

void FaultInjectingFileSystem::rename(const std::string& from, const std::string& to)
{
    step();
    m_real.rename(from, to);
}

void FaultInjectingFileSystem::replace(const std::string& from, const std::string& to)
{
    step();
    m_real.replace(from, to);
}

void FaultInjectingFileSystem::copy(const std::string& from, const std::string& to)
{
    step();
    m_real.copy(from, to);
}

void FaultInjectingFileSystem::remove(const std::string& path)
{
    step();
    m_real.remove(path);
}

int FaultInjectingFileSystem::removeMatching(const std::string& pattern)
{
    step();
    return m_real.removeMatching(pattern);
}

void FaultInjectingFileSystem::createDirectory(const std::string& path)
{
    step();
    m_real.createDirectory(path);
}

} // namespace platform

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace databanktest {

// Passes every file operation on to a real file system and fails the one numbered failAt (from 1),
// as a full disk or a vanished drive would: a writer failing half way at a step of our choosing.
class FailingFileSystem : public platform::FileSystem
{
  public:
    explicit FailingFileSystem(platform::FileSystem& real) : m_real(real) {}

    // 0 lets every step pass; the count of steps starts again.
    void failAt(int step)
    {
        m_failAt = step;
        m_steps = 0;
    }
    // Whether the step of failAt was reached.
    bool failed() const { return m_failAt != 0 && m_steps >= m_failAt; }

    void step()
    {
        if (++m_steps == m_failAt)
            throw platform::Failure(platform::FailureKind::Io,
                                    "injected failure at step " + std::to_string(m_steps));
    }

    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        step();
        return m_real.listFiles(pattern);
    }
    std::vector<std::string> listDirectories(const std::string& directory) override
    {
        step();
        return m_real.listDirectories(directory);
    }
    bool isDirectory(const std::string& path) override
    {
        step();
        return m_real.isDirectory(path);
    }
    platform::FileStat stat(const std::string& path) override
    {
        step();
        return m_real.stat(path);
    }
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override;
    void rename(const std::string& from, const std::string& to) override
    {
        step();
        m_real.rename(from, to);
    }
    void replace(const std::string& from, const std::string& to) override
    {
        step();
        m_real.replace(from, to);
    }
    void copy(const std::string& from, const std::string& to) override
    {
        step();
        m_real.copy(from, to);
    }
    void remove(const std::string& path) override
    {
        step();
        m_real.remove(path);
    }
    int removeMatching(const std::string& pattern) override
    {
        step();
        return m_real.removeMatching(pattern);
    }
    void createDirectory(const std::string& path) override
    {
        step();
        m_real.createDirectory(path);
    }
    platform::FileNumbers& fileNumbers() override { return m_real.fileNumbers(); }

  private:
    platform::FileSystem& m_real;
    int m_failAt = 0;
    int m_steps = 0;
};

// An open file whose every operation is a step of its FailingFileSystem. It holds a file number of
// a table of its own: the numbers of these files are not what the tests look at.
class FailingFile : public platform::File
{
  public:
    FailingFile(FailingFileSystem& owner, std::unique_ptr<platform::File> real)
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
        m_owner.step();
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
    // One write call of the host: it fails whole, as a killed writer's would not land half.
    void writeAt(std::uint64_t position, std::string_view bytes) override
    {
        m_owner.step();
        m_real->writeAt(position, bytes);
    }
    void sync() override
    {
        m_owner.step();
        m_real->sync();
    }
    bool tryLock() override
    {
        m_owner.step();
        return m_real->tryLock();
    }

  private:
    static platform::FileNumbers& numbers()
    {
        static platform::FileNumbers table;
        return table;
    }

    FailingFileSystem& m_owner;
    std::unique_ptr<platform::File> m_real;
};

inline std::unique_ptr<platform::File> FailingFileSystem::open(const std::string& path,
                                                               platform::OpenMode mode)
{
    step();
    return std::make_unique<FailingFile>(*this, m_real.open(path, mode));
}

} // namespace databanktest

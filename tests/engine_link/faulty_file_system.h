#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"

// Passes every operation on to a real file system; while failReads is set, opening a file for
// reading fails as a file that cannot be read would.
class FaultyFileSystem : public platform::FileSystem
{
  public:
    explicit FaultyFileSystem(platform::FileSystem& real) : m_real(real) {}

    bool failReads = false;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        if (failReads && mode == platform::OpenMode::Read)
            throw platform::Failure(platform::FailureKind::AccessDenied, "injected read failure: " + path);
        return m_real.open(path, mode);
    }
    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        return m_real.listFiles(pattern);
    }
    std::vector<std::string> listDirectories(const std::string& dir) override
    {
        return m_real.listDirectories(dir);
    }
    bool isDirectory(const std::string& path) override { return m_real.isDirectory(path); }
    platform::FileStat stat(const std::string& path) override { return m_real.stat(path); }
    void rename(const std::string& from, const std::string& to) override { m_real.rename(from, to); }
    void replace(const std::string& from, const std::string& to) override { m_real.replace(from, to); }
    void copy(const std::string& from, const std::string& to) override { m_real.copy(from, to); }
    void remove(const std::string& path) override { m_real.remove(path); }
    int removeMatching(const std::string& pattern) override { return m_real.removeMatching(pattern); }
    void createDirectory(const std::string& path) override { m_real.createDirectory(path); }
    platform::FileNumbers& fileNumbers() override { return m_real.fileNumbers(); }

  private:
    platform::FileSystem& m_real;
};

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace databanktest {

// A file system that passes every call on to another one; tests and benchmarks override the calls
// they watch or change.
class ForwardingFileSystem : public platform::FileSystem
{
  public:
    explicit ForwardingFileSystem(platform::FileSystem& inner) : m_inner(inner) {}

    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        return m_inner.listFiles(pattern);
    }
    std::vector<std::string> listDirectories(const std::string& directory) override
    {
        return m_inner.listDirectories(directory);
    }
    bool isDirectory(const std::string& path) override { return m_inner.isDirectory(path); }
    platform::FileStat stat(const std::string& path) override { return m_inner.stat(path); }
    std::optional<platform::FileStat> ordinaryFileStat(const std::string& path) override
    {
        return m_inner.ordinaryFileStat(path);
    }
    bool timesSettled(const platform::FileStat& stat) override { return m_inner.timesSettled(stat); }
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        return m_inner.open(path, mode);
    }
    void rename(const std::string& from, const std::string& to) override { m_inner.rename(from, to); }
    void replace(const std::string& from, const std::string& to) override { m_inner.replace(from, to); }
    void copy(const std::string& from, const std::string& to) override { m_inner.copy(from, to); }
    void remove(const std::string& path) override { m_inner.remove(path); }
    int removeMatching(const std::string& pattern) override { return m_inner.removeMatching(pattern); }
    void createDirectory(const std::string& path) override { m_inner.createDirectory(path); }
    platform::FileNumbers& fileNumbers() override { return m_inner.fileNumbers(); }

  protected:
    platform::FileSystem& m_inner;
};

// Counts the openings for reading, which are the reads of file content.
class ReadCountingFileSystem : public ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    int reads = 0;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        if (mode == platform::OpenMode::Read)
            ++reads;
        return m_inner.open(path, mode);
    }
};

} // namespace databanktest

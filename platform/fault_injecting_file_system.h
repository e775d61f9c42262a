#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// For tests only: passes every file operation on to a real file system and fails the one numbered
// failAt (from 1) with the errno given, as a full disk or a failing drive would. The fault strikes
// once (the next step passes again) or for good (every later step fails too). A short write lands
// the first half of its bytes before it fails.
class FaultInjectingFileSystem : public FileSystem
{
  public:
    enum class Persistence { Once, ForGood };
    enum class Mode {
        Fail,       // the operation fails and does nothing
        ShortWrite, // a write lands half its bytes, then fails; other operations fail whole
    };

    explicit FaultInjectingFileSystem(FileSystem& real);

    // 0 lets every step pass; the count of steps starts again.
    void failAt(int step, int osError = 5 /* EIO */, Persistence persistence = Persistence::Once,
                Mode mode = Mode::Fail);
    // Whether the step of failAt was reached.
    bool failed() const { return m_failAt != 0 && m_steps >= m_failAt; }
    // Steps counted since failAt.
    int steps() const { return m_steps; }

    // Counts one step and throws when it is a failing one.
    void step();
    // Counts one write step; a short write's bytes that land are written through landHalf.
    template <typename Land> void writeStep(std::string_view bytes, Land landHalf);

    std::vector<std::string> listFiles(const std::string& pattern) override;
    std::vector<std::string> listDirectories(const std::string& directory) override;
    bool isDirectory(const std::string& path) override;
    FileStat stat(const std::string& path) override;
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    void rename(const std::string& from, const std::string& to) override;
    void replace(const std::string& from, const std::string& to) override;
    void copy(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;
    int removeMatching(const std::string& pattern) override;
    void createDirectory(const std::string& path) override;
    FileNumbers& fileNumbers() override { return m_real.fileNumbers(); }

  private:
    bool failingNow() const;
    [[noreturn]] void fail() const;

    FileSystem& m_real;
    int m_failAt = 0;
    int m_steps = 0;
    int m_osError = 5;
    Persistence m_persistence = Persistence::Once;
    Mode m_mode = Mode::Fail;
};

template <typename Land> void FaultInjectingFileSystem::writeStep(std::string_view bytes, Land landHalf)
{
    ++m_steps;
    if (!failingNow())
        return;
    if (m_mode == Mode::ShortWrite)
        landHalf(bytes.substr(0, bytes.size() / 2));
    fail();
}

} // namespace platform

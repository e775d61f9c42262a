#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "tests/support/forwarding_file_system.h"

namespace testsupport {

// Counts the steps that its wrappers pass on (file operations, operations of open files, path
// look-ups) and fails the one numbered failAt (from 1) with the errno given, as a full disk or a
// failing drive would. The fault strikes once (the next step passes again) or for good (every later
// step fails too). A short write lands the first half of its bytes before it fails.
class FaultInjector
{
  public:
    enum class Persistence { Once, ForGood };
    enum class Mode {
        Fail,       // the operation fails and does nothing
        ShortWrite, // a write lands half its bytes, then fails; other operations fail whole
    };

    // 0 lets every step pass; the count of steps starts again.
    void failAt(int step, int osError = EIO, Persistence persistence = Persistence::Once,
                Mode mode = Mode::Fail);
    // Whether the step of failAt was reached.
    bool failed() const { return m_failAt != 0 && m_steps >= m_failAt; }
    // Steps counted since failAt.
    int steps() const { return m_steps; }
    // Whether the step numbered failAt was a path look-up.
    bool failedInLookUp() const { return m_failedInLookUp; }

    // Counts one step and throws when it is a failing one.
    void step();
    // The same for a path look-up.
    void lookUpStep();
    // Counts one write step; a short write's bytes that land are written through landHalf.
    template <typename Land> void writeStep(std::string_view bytes, Land landHalf);

  private:
    bool failingNow() const;
    [[noreturn]] void fail() const;

    int m_failAt = 0;
    int m_steps = 0;
    bool m_failedInLookUp = false;
    int m_osError = EIO;
    Persistence m_persistence = Persistence::Once;
    Mode m_mode = Mode::Fail;
};

// Passes every file operation on to a real file system, each (and each operation of the files it
// opens) a step of faults. Telling whether file times have settled reads a clock, no disk, and is
// no step.
class FaultInjectingFileSystem : public ForwardingFileSystem
{
  public:
    FaultInjectingFileSystem(platform::FileSystem& real, FaultInjector& faults);

    bool timesSettled(const platform::FileStat& stat) override { return m_inner.timesSettled(stat); }
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override;

  protected:
    void beforeCall() override { m_faults.step(); }

  private:
    FaultInjector& m_faults;
};

// Passes every path look-up on to real ones, each a step of faults: give it to the DriveMap of a
// file system under test, and path resolution fails as the file operations do.
class FaultInjectingPathLookups : public platform::PathLookups
{
  public:
    FaultInjectingPathLookups(platform::PathLookups& real, FaultInjector& faults);

    EntryKind entryKind(const std::string& hostPath, bool followLinks) override;
    std::vector<std::string> entryNames(const std::string& hostDirectory) override;
    std::string canonicalPath(const std::string& hostPath) override;
    std::string workingDirectory() override;
    void createDirectories(const std::string& hostPath) override;
    void createLink(const std::string& target, const std::string& link) override;

  private:
    platform::PathLookups& m_real;
    FaultInjector& m_faults;
};

template <typename Land> void FaultInjector::writeStep(std::string_view bytes, Land landHalf)
{
    ++m_steps;
    if (!failingNow())
        return;
    if (m_mode == Mode::ShortWrite)
        landHalf(bytes.substr(0, bytes.size() / 2));
    fail();
}

} // namespace testsupport

/*
 * Wraps open files, a file system and path look-ups so that each operation first counts a step on
 * one shared FaultInjector, which throws an I/O failure at the chosen step. failAt arms it and
 * restarts the count. step, lookUpStep and writeStep then advance it, and writeStep is the only
 * one that can land part of its bytes before it throws. A throwing step runs before the real
 * operation, so a plain failure leaves the real file as it was.
 */
#include "tests/support/fault_injection.h"

#include <cstring>

#include "platform/failure.h"

namespace testsupport {

namespace {

// An open file whose every operation is a step of its FaultInjector.
class FaultInjectingFile : public ForwardingFile
{
  public:
    FaultInjectingFile(std::unique_ptr<platform::File> real, FaultInjector& faults)
        : ForwardingFile(std::move(real)), m_faults(faults)
    {
    }

    // Overrides the base write without calling beforeCall, so a write counts exactly one step, in
    // writeStep. The real write follows only when writeStep returns without throwing.
    void write(std::string_view bytes) override
    {
        m_faults.writeStep(bytes, [this](std::string_view half) { m_inner->write(half); });
        m_inner->write(bytes);
    }
    // Like write: a short write lands its first half at the same position, then throws before the
    // full write can run.
    void writeAt(std::uint64_t position, std::string_view bytes) override
    {
        m_faults.writeStep(bytes,
                           [this, position](std::string_view half) { m_inner->writeAt(position, half); });
        m_inner->writeAt(position, bytes);
    }

  protected:
    // Every other operation of the file counts one plain step before it is passed on, so it fails
    // whole.
    void beforeCall() override { m_faults.step(); }

  private:
    FaultInjector& m_faults;
};

} // namespace

// Arms a new failure and restarts counting, and step 0 disarms. Example: failAt(3, ENOSPC,
// ForGood) lets steps 1 and 2 pass, then fails step 3 and every step after it.
void FaultInjector::failAt(int step, int osError, Persistence persistence, Mode mode)
{
    m_failAt = step;
    m_steps = 0;
    m_failedInLookUp = false;
    m_osError = osError;
    m_persistence = persistence;
    m_mode = mode;
}

bool FaultInjector::failingNow() const
{
    if (m_failAt == 0)
        return false;
    // Once matches that one step only. ForGood matches every step from it on.
    return m_persistence == Persistence::Once ? m_steps == m_failAt : m_steps >= m_failAt;
}

void FaultInjector::fail() const
{
    // The message names the counted step and the errno's text, and the errno itself travels with
    // the failure.
    throw platform::Failure(
        platform::FailureKind::Io,
        "injected failure at step " + std::to_string(m_steps) + ": " + std::strerror(m_osError), m_osError);
}

void FaultInjector::step()
{
    ++m_steps;
    if (failingNow())
        fail();
}

void FaultInjector::lookUpStep()
{
    ++m_steps;
    if (failingNow()) {
        // Set only when the step numbered failAt is this look-up. Later ForGood failures leave it
        // as it was.
        m_failedInLookUp = m_failedInLookUp || m_steps == m_failAt;
        fail();
    }
}

FaultInjectingFileSystem::FaultInjectingFileSystem(platform::FileSystem& real, FaultInjector& faults)
    : ForwardingFileSystem(real), m_faults(faults)
{
}

std::unique_ptr<platform::File> FaultInjectingFileSystem::open(const std::string& path,
                                                               platform::OpenMode mode)
{
    // The base open counts the step for opening. The opened file is then wrapped so that its own
    // operations count too.
    return std::make_unique<FaultInjectingFile>(ForwardingFileSystem::open(path, mode), m_faults);
}

FaultInjectingPathLookups::FaultInjectingPathLookups(platform::PathLookups& real, FaultInjector& faults)
    : m_real(real), m_faults(faults)
{
}

platform::PathLookups::EntryKind FaultInjectingPathLookups::entryKind(const std::string& hostPath,
                                                                      bool followLinks)
{
    m_faults.lookUpStep();
    return m_real.entryKind(hostPath, followLinks);
}

std::vector<std::string> FaultInjectingPathLookups::entryNames(const std::string& hostDirectory)
{
    m_faults.lookUpStep();
    return m_real.entryNames(hostDirectory);
}

std::string FaultInjectingPathLookups::canonicalPath(const std::string& hostPath)
{
    m_faults.lookUpStep();
    return m_real.canonicalPath(hostPath);
}

std::string FaultInjectingPathLookups::workingDirectory()
{
    m_faults.lookUpStep();
    return m_real.workingDirectory();
}

void FaultInjectingPathLookups::createDirectories(const std::string& hostPath)
{
    m_faults.lookUpStep();
    m_real.createDirectories(hostPath);
}

void FaultInjectingPathLookups::createLink(const std::string& target, const std::string& link)
{
    m_faults.lookUpStep();
    m_real.createLink(target, link);
}

} // namespace testsupport

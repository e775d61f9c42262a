#include "engine/engine_guard.h"

#include "platform/failure.h"

namespace engine {

namespace {

// A window's look holds its shared lock for microseconds; this outlasts one that the scheduler
// delays, and is still too short for anyone to wait on an engine that will not start.
constexpr int LockAttempts = 40;
constexpr double LockRetryPause = 0.005;

bool sameFile(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.inode == b.inode && a.device == b.device;
}

} // namespace

EngineGuard::EngineGuard(platform::FileSystem& files, platform::Clock& clock, const EngineConfig& config,
                         EngineLog& log)
    : m_files(files), m_clock(clock), m_config(config), m_log(log)
{
}

bool EngineGuard::take()
{
    if (!m_files.isDirectory(m_config.inputDirectory)) {
        m_files.createDirectory(m_config.inputDirectory);
        m_log.write("made the input directory " + m_config.inputDirectory);
    }
    m_directory = lockInputDirectory();
    if (!m_directory) {
        refuse();
        return false;
    }
    m_lockFile = m_files.open(m_config.lockPath(), platform::OpenMode::Append);
    if (!lockPersistently(*m_lockFile)) {
        refuse();
        return false;
    }
    return true;
}

bool EngineGuard::holdsInputDirectory()
{
    platform::FileStat named;
    try {
        named = m_files.stat(m_config.inputDirectory);
    } catch (const platform::Failure&) {
        return true;
    }
    if (sameFile(named, m_directory->stat()) || !m_files.isDirectory(m_config.inputDirectory))
        return true;
    std::unique_ptr<platform::File> replacement = lockInputDirectory();
    if (!replacement) {
        refuse();
        return false;
    }
    m_directory = std::move(replacement);
    m_log.write("the input directory " + m_config.inputDirectory +
                " was made again; this engine holds the new one");
    return true;
}

std::unique_ptr<platform::File> EngineGuard::lockInputDirectory()
{
    std::unique_ptr<platform::File> directory =
        m_files.open(m_config.inputDirectory, platform::OpenMode::Directory);
    if (!lockPersistently(*directory))
        return nullptr;
    return directory;
}

bool EngineGuard::lockPersistently(platform::File& file)
{
    for (int attempt = 1;; ++attempt) {
        if (file.tryLock())
            return true;
        if (attempt == LockAttempts)
            return false;
        m_clock.pause(LockRetryPause);
    }
}

void EngineGuard::refuse()
{
    m_log.write("another engine already serves " + m_config.inputDirectory + "; this one stops");
}

} // namespace engine

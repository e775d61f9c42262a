/*
 * Implements the two-lock guard. take makes the input directory private, locks an open handle on
 * it, then locks the lock file and writes this process's identity into it. holdsInputDirectory is
 * called afterwards to notice that the path now names a different directory, and it moves the
 * directory lock there. Both locks go through lockPersistently, which retries tryLock 40 times
 * with 39 pauses of 5 ms, about 0.2 s, so that a window's brief shared lock is not taken for
 * another engine. m_directory and m_lockFile keep both handles, and so both locks, for the guard's
 * lifetime.
 */
#include "engine/engine_guard.h"

#include "platform/failure.h"
#include "platform/process_identity.h"
#include "protocol/engine_files.h"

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
    // Checked before the create only so the log can say the directory was made; the create runs
    // either way, so an existing directory is made private too.
    const bool missing = !m_files.isDirectory(m_config.inputDirectory);
    // Only this user may enter it, so no other user can lock it or read the requests.
    m_files.createPrivateDirectory(m_config.inputDirectory);
    if (missing)
        m_log.write("made the input directory " + m_config.inputDirectory);
    m_directory = lockInputDirectory();
    if (!m_directory) {
        refuse();
        return false;
    }
    // Opened for appending rather than truncating, so another engine's identity stays readable for
    // refuse. Only after the lock is taken does truncate(0) clear the old contents.
    m_lockFile = m_files.open(m_config.lockPath(), platform::OpenMode::Append);
    if (!lockPersistently(*m_lockFile)) {
        refuse();
        return false;
    }
    m_lockFile->truncate(0);
    m_lockFile->write(protocol::engineLockIdentity(platform::currentProcessId()));
    return true;
}

bool EngineGuard::holdsInputDirectory()
{
    platform::FileStat named;
    try {
        // A failing stat, as between removal and re-creation of the directory, counts as still
        // holding, so the old lock is kept until a new directory appears.
        named = m_files.stat(m_config.inputDirectory);
    } catch (const platform::Failure&) {
        return true;
    }
    // Same device and inode means the path still names the locked directory. A path that now names
    // something other than a directory also keeps the old lock.
    if (sameFile(named, m_directory->stat()) || !m_files.isDirectory(m_config.inputDirectory))
        return true;
    // The old handle stays held until the new lock succeeds, so a refusal leaves nothing released.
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
    // attempt counts from 1, so no pause follows the last of the LockAttempts tries.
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
    // The lock file tells the two kinds of holder apart, even when the refusal came from the
    // directory lock.
    if (protocol::lockHeldByAnotherProgram(m_files, m_config.lockPath()))
        m_log.write("another program, no engine of this user, holds the lock of " + m_config.inputDirectory +
                    "; this one stops");
    else
        m_log.write("another engine already serves " + m_config.inputDirectory + "; this one stops");
}

} // namespace engine

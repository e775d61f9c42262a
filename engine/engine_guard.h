#pragma once

#include <memory>

#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace engine {

// Keeps a second engine off the input directory while this one runs. The lock that counts is a
// kernel lock on the input directory itself: it lasts as long as the engine holds the directory
// open, and no file can be removed to lose it. The lock file mox-engine.lock beside the input
// directory is locked as well, since engines of earlier builds look only at that. A window that
// looks whether an engine runs takes a shared lock on the input directory for an instant, so a
// lock that is refused is tried again for a little while before another engine is taken to hold it.
// The engine that holds the lock file writes its process number into it (protocol/engine_files.h),
// so that a window, and an engine that finds the lock taken, tell an engine from another program
// that merely locked it. The input directory is made private to the user (mode 0700), and the
// folder it lies in must be one no other user may write (checked at start), so that no other user
// can take either lock.
class EngineGuard
{
  public:
    EngineGuard(platform::FileSystem& files, platform::Clock& clock, const EngineConfig& config,
                EngineLog& log);

    // Takes both locks, making the input directory first when it is missing (or making it private
    // to the user when it stands). False when another engine or program holds either; the log then
    // says so, naming the input directory. Throws platform::Failure when the input directory is a
    // link or another user's.
    bool take();
    // Whether this engine still holds the directory that the input path names. A path that has come
    // to name another directory (the old one removed or moved away and a new one made) moves the
    // lock to the new one; false when another engine holds that (logged). A path that names nothing
    // for now keeps the old lock.
    bool holdsInputDirectory();

  private:
    // Opens and locks what the input path names now; nothing when another engine holds it.
    std::unique_ptr<platform::File> lockInputDirectory();
    // Logs why the engine stops: another engine holds the lock, or another program does.
    void refuse();
    // Takes file's lock, trying again while a look of a window may be what holds it.
    bool lockPersistently(platform::File& file);

    platform::FileSystem& m_files;
    platform::Clock& m_clock;
    const EngineConfig& m_config;
    EngineLog& m_log;
    std::unique_ptr<platform::File> m_directory;
    std::unique_ptr<platform::File> m_lockFile;
};

} // namespace engine

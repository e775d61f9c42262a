#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

class DriveMap;

// Wakes a loop that waits on a directory as soon as a file arrives in it: moved in, or closed after
// writing. The loop rescans the whole directory on every wake-up, so events that the kernel had to
// drop (its queue overflowed) lose nothing; a directory that is removed and made again is watched
// afresh at the next wait, which ends at once for a look at what stands there now. Where the system
// cannot watch, waiting is a plain pause, which only a stop or its timeout ends.
class DirectoryWatch
{
  public:
    DirectoryWatch(const DriveMap& drives, const std::string& directory);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Waits until a file arrives in the directory or timeoutSeconds pass, whichever comes first
    // (without a timeout, only an arrival or a stop ends it); a stop request (StopSignals) ends the
    // wait early, even one that came just before the wait began. True when something arrived (or the
    // kernel lost count of what did), false when the time ran out or a stop came.
    bool waitForArrival(std::optional<double> timeoutSeconds);
    // Whether an arrival would end a wait now: the directory is watched (a watch that had ended, the
    // directory having gone, is started again first).
    bool watches();

  private:
    void watchDirectory();
    // A try to start the watch has ended; started: whether the directory is watched now.
    void noteStart(bool started)
    {
        m_restarted = m_restarted || (started && m_started);
        m_started = m_started || started;
    }
    // Reads every pending event; true when one of them tells of an arrival.
    bool drainEvents();

    // The host's handles of the watch.
    struct Notifier;

    std::string m_hostDirectory;
    std::unique_ptr<Notifier> m_notifier;
    bool m_started = false; // the directory has been watched once
    // The watch was started again, on what the path names now, since the last wait: what changed
    // before it started told nothing, so it is worth a look.
    bool m_restarted = false;
};

} // namespace platform

#pragma once

#include <memory>
#include <string>

namespace platform {

class DriveMap;

// Wakes a loop that waits on a directory as soon as a file arrives in it: moved in, or closed after
// writing. The loop rescans the whole directory on every wake-up, so events that the kernel had to
// drop (its queue overflowed) lose nothing; a directory that is removed and made again is watched
// afresh at the next wait. Where the system cannot watch, waiting is a plain pause.
class DirectoryWatch
{
  public:
    DirectoryWatch(const DriveMap& drives, const std::string& directory);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Waits until a file arrives in the directory or timeoutSeconds pass, whichever comes first; a
    // signal (a stop request) ends the wait early. True when something arrived (or the kernel lost
    // count of what did), false when the time ran out or a signal came.
    bool waitForArrival(double timeoutSeconds);

  private:
    void watchDirectory();
    // Reads every pending event; true when one of them tells of an arrival.
    bool drainEvents();

    // The host's handles of the watch.
    struct Notifier;

    std::string m_hostDirectory;
    std::unique_ptr<Notifier> m_notifier;
};

} // namespace platform

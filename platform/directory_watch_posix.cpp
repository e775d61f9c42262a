#include "platform/directory_watch.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/host_calls_posix.h"

namespace platform {

namespace {

constexpr std::uint32_t ArrivalEvents = IN_MOVED_TO | IN_CLOSE_WRITE;

} // namespace

struct DirectoryWatch::Notifier
{
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;
};

DirectoryWatch::DirectoryWatch(const DriveMap& drives, const std::string& directory)
    : m_hostDirectory(drives.toHost(directory)), m_notifier(std::make_unique<Notifier>())
{
    watchDirectory();
}

DirectoryWatch::~DirectoryWatch()
{
    if (m_notifier->fd >= 0)
        ::close(m_notifier->fd);
}

void DirectoryWatch::watchDirectory()
{
    if (m_notifier->fd < 0 || m_notifier->watch >= 0)
        return;
    m_notifier->watch = ::inotify_add_watch(m_notifier->fd, m_hostDirectory.c_str(),
                                            ArrivalEvents | IN_MOVE_SELF | IN_ONLYDIR);
    noteStart(m_notifier->watch >= 0);
}

bool DirectoryWatch::watches()
{
    watchDirectory();
    return m_notifier->watch >= 0;
}

bool DirectoryWatch::waitForArrival(std::optional<double> timeoutSeconds)
{
    if (watches() && (std::exchange(m_restarted, false) | drainEvents()))
        return true;
    // The stop first: a signal that landed before the wait, or on another thread, interrupts no call
    // here, but leaves its descriptor readable. Without a watch only a stop or the time ends the wait.
    std::array<pollfd, 2> waited{pollfd{stopSignalDescriptor(), POLLIN, 0},
                                 pollfd{m_notifier->fd, POLLIN, 0}};
    const nfds_t count = m_notifier->watch >= 0 ? 2 : 1;
    const int timeout = timeoutSeconds ? static_cast<int>(std::ceil(*timeoutSeconds * 1000.0)) : -1;
    // An interrupting signal is not retried, so that a stop request ends the wait at once.
    if (::poll(waited.data(), count, timeout) <= 0 || waited[0].revents != 0)
        return false;
    return drainEvents();
}

bool DirectoryWatch::drainEvents()
{
    if (m_notifier->watch < 0)
        return false;
    bool arrived = false;
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t length =
            retryOnInterrupt([&] { return ::read(m_notifier->fd, buffer.data(), buffer.size()); });
        if (length <= 0)
            return arrived;
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            offset += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & (ArrivalEvents | IN_Q_OVERFLOW)) != 0)
                arrived = true;
            if (event.wd != m_notifier->watch)
                continue;
            // The directory moved away: the path may name another one by now, watched at the next
            // wait, and what stands there is worth a look.
            if ((event.mask & IN_MOVE_SELF) != 0) {
                ::inotify_rm_watch(m_notifier->fd, m_notifier->watch);
                m_notifier->watch = -1;
                arrived = true;
            }
            // The directory is gone (removed, or its file system unmounted): likewise.
            if ((event.mask & IN_IGNORED) != 0) {
                m_notifier->watch = -1;
                arrived = true;
            }
        }
    }
}

} // namespace platform

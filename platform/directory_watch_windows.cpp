#include "platform/directory_watch.h"

#include <cmath>

#include "basics/slash_path.h"
#include "platform/drive_map.h"
#include "platform/host_calls_windows.h"

namespace platform {

namespace {

void closeNotification(HANDLE& change)
{
    if (change != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(change);
    change = INVALID_HANDLE_VALUE;
}

} // namespace

// Change notifications on the directory, which fire on any new, renamed, removed or written entry,
// more often than files arrive, which costs the loop no more than a rescan; and on its parent's
// directory names, since a notification on a directory that is renamed away follows it to its new
// name and tells nothing of the one made in its place.
struct DirectoryWatch::Notifier
{
    HANDLE change = INVALID_HANDLE_VALUE;
    HANDLE parentChange = INVALID_HANDLE_VALUE;

    ~Notifier()
    {
        closeNotification(change);
        closeNotification(parentChange);
    }
};

DirectoryWatch::DirectoryWatch(const DriveMap& drives, const std::string& directory)
    : m_hostDirectory(drives.toHost(directory)), m_notifier(std::make_unique<Notifier>())
{
    watchDirectory();
}

DirectoryWatch::~DirectoryWatch() = default;

void DirectoryWatch::watchDirectory()
{
    if (m_notifier->parentChange == INVALID_HANDLE_VALUE) {
        // The parent of "C:/in" is the root "C:/", never "C:" (drive C's current directory).
        const basics::HostPath directory(m_hostDirectory);
        const basics::HostPath parent = directory.parent();
        if (!parent.text().empty() && parent != directory.withoutTrailingSeparators())
            m_notifier->parentChange = FindFirstChangeNotificationW(hostWidePath(parent.text()).c_str(),
                                                                    FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    }
    if (m_notifier->change == INVALID_HANDLE_VALUE) {
        m_notifier->change =
            FindFirstChangeNotificationW(hostWidePath(m_hostDirectory).c_str(), FALSE,
                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
        noteStart(m_notifier->change != INVALID_HANDLE_VALUE);
    }
}

bool DirectoryWatch::watches()
{
    watchDirectory();
    return m_notifier->change != INVALID_HANDLE_VALUE;
}

bool DirectoryWatch::waitForArrival(std::optional<double> timeoutSeconds)
{
    // A directory made again is told by the watch on its parent (below), which asks for the look
    // itself: no start of the watch counts as an arrival here.
    watchDirectory();
    m_restarted = false;
    const DWORD timeout = timeoutSeconds ? static_cast<DWORD>(std::ceil(*timeoutSeconds * 1000.0)) : INFINITE;
    // A stop ends every wait; without any watch nothing else can, and the wait is a plain pause.
    HANDLE events[3] = {stopEvent()};
    DWORD count = 1;
    for (const HANDLE change : {m_notifier->change, m_notifier->parentChange}) {
        if (change != INVALID_HANDLE_VALUE)
            events[count++] = change;
    }
    const DWORD woken = WaitForMultipleObjects(count, events, FALSE, timeout);
    if (woken <= WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + count)
        return false;
    if (events[woken - WAIT_OBJECT_0] == m_notifier->parentChange) {
        // A directory beside it or the directory itself was renamed, removed or made: whatever stands
        // under its name now is watched from here on (or at the next wait, while nothing does), and
        // worth a look now.
        if (!FindNextChangeNotification(m_notifier->parentChange))
            closeNotification(m_notifier->parentChange);
        closeNotification(m_notifier->change);
        watchDirectory();
        return true;
    }
    return drainEvents();
}

bool DirectoryWatch::drainEvents()
{
    // The directory may have gone: it is watched afresh at the next wait, and worth a look now.
    if (!FindNextChangeNotification(m_notifier->change))
        closeNotification(m_notifier->change);
    return true;
}

} // namespace platform

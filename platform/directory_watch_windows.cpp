#include <cmath>

#include "platform/directory_watch.h"
#include "platform/drive_map.h"
#include "platform/host_calls_windows.h"

namespace platform {

// A change notification on the directory: it fires on any new, renamed, removed or written entry,
// more often than files arrive, which costs the loop no more than a rescan.
struct DirectoryWatch::Notifier
{
    HANDLE change = INVALID_HANDLE_VALUE;

    ~Notifier()
    {
        if (change != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(change);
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
    if (m_notifier->change == INVALID_HANDLE_VALUE)
        m_notifier->change =
            FindFirstChangeNotificationW(hostWidePath(m_hostDirectory).c_str(), FALSE,
                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
}

bool DirectoryWatch::waitForArrival(double timeoutSeconds)
{
    watchDirectory();
    const auto timeout = static_cast<DWORD>(std::ceil(timeoutSeconds * 1000.0));
    // Without a watch nothing can wake the wait early: it is a plain pause.
    if (m_notifier->change == INVALID_HANDLE_VALUE) {
        Sleep(timeout);
        return false;
    }
    if (WaitForSingleObject(m_notifier->change, timeout) != WAIT_OBJECT_0)
        return false;
    return drainEvents();
}

bool DirectoryWatch::drainEvents()
{
    // The directory may have gone: it is watched afresh at the next wait, and worth a look now.
    if (!FindNextChangeNotification(m_notifier->change)) {
        FindCloseChangeNotification(m_notifier->change);
        m_notifier->change = INVALID_HANDLE_VALUE;
    }
    return true;
}

} // namespace platform

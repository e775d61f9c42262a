#include "window/local_folder_watch.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include "engine_link/guarding.h"

namespace window {

LocalFolderWatch::LocalFolderWatch(const platform::DriveMap& drives, QObject* parent)
    : QObject(parent), m_drives(drives), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    setObjectName(QStringLiteral("LocalFolderWatch"));
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    // A change while the timer runs is told with it: restarting it at every change would put off
    // the reading for as long as files keep landing.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_settle->isActive())
            m_settle->start();
    });
    connect(m_settle, &QTimer::timeout, this, &LocalFolderWatch::changed);
}

// A change of the folder left, still waiting to be told, is not told: the lists have just read the
// new one.
void LocalFolderWatch::watch(const std::string& folder)
{
    m_settle->stop();
    m_hostFolder.clear();
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    // Lists that could not be read show no folder: there is none to watch, and no step fails.
    if (!folder.empty())
        engine_link::guarded([&] { m_hostFolder = QString::fromLocal8Bit(m_drives.toHost(folder)); });
    rearm();
}

void LocalFolderWatch::rearm()
{
    if (!m_hostFolder.isEmpty() && m_watcher->directories().isEmpty())
        m_watcher->addPath(m_hostFolder);
}

} // namespace window

/*
 * Watches the folder that holds the return databank and emits changed() only when the databank's
 * own file stat differs from the one last recorded. watch() resolves the host folder, records the
 * current stamp and arms the watcher. onFolderChanged() compares stamps on every folder event, and
 * rearm() adds the folder back when the watcher holds none.
 */
#include "window/return_watch.h"

#include <QFileSystemWatcher>

#include "basics/windows_path.h"
#include "engine_link/guarding.h"

namespace window {

ReturnWatch::ReturnWatch(platform::Services services, QObject* parent)
    : QObject(parent), m_services(services), m_watcher(new QFileSystemWatcher(this))
{
    m_watcher->setObjectName(QStringLiteral("ReturnWatch"));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReturnWatch::onFolderChanged);
}

void ReturnWatch::watch(const std::string& path)
{
    m_path = path;
    // Cleared first, so that when the folder cannot be resolved, rearm() has nothing to add.
    m_hostFolder.clear();
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (path.empty())
        return;
    engine_link::guarded([&] {
        const std::string folder = basics::WindowsPath(m_services.drives.absolute(path)).parent().text();
        m_hostFolder = QString::fromLocal8Bit(m_services.drives.toHost(folder));
    });
    m_stamp = stamp();
    rearm();
}

void ReturnWatch::rearm()
{
    if (!m_hostFolder.isEmpty() && m_watcher->directories().isEmpty())
        m_watcher->addPath(m_hostFolder);
}

void ReturnWatch::onFolderChanged()
{
    const std::optional<platform::FileStat> now = stamp();
    if (now == m_stamp)
        return;
    m_stamp = now;
    emit changed();
}

std::optional<platform::FileStat> ReturnWatch::stamp()
{
    // A read that yields no value counts as no stamp, the same as a missing file.
    return engine_link::guardedRead([&] { return m_services.files.ordinaryFileStat(m_path); })
        .value_or(std::nullopt);
}

} // namespace window

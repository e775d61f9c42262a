#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "platform/file_system.h"
#include "platform/services.h"

class QFileSystemWatcher;

namespace window {

// Tells the window as soon as the return databank changes, so that the poll tick need not wait for
// its timer. The engine publishes each answer by putting a new file in place of the databank, which
// ends a watch on the file itself, so the watch is on the databank's folder, and only a change of
// the databank's own stamp counts (swap and sibling files come and go in the same folder). A folder
// made again loses the watch until rearm() sets it again; the timer covers the time between.
class ReturnWatch : public QObject
{
    Q_OBJECT

  public:
    ReturnWatch(platform::Services services, QObject* parent);

    // Watches the databank at path (a Windows path); an empty path watches nothing.
    void watch(const std::string& path);
    // Watches the folder again if the watch was lost.
    void rearm();

  signals:
    void changed();

  private:
    void onFolderChanged();
    std::optional<platform::FileStat> stamp();

    platform::Services m_services;
    QFileSystemWatcher* m_watcher;
    std::string m_path;
    QString m_hostFolder;
    std::optional<platform::FileStat> m_stamp;
};

} // namespace window

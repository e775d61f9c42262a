#pragma once

#include <string>

#include <QObject>
#include <QString>

#include "platform/drive_map.h"

class QFileSystemWatcher;
class QTimer;

namespace window {

// A watch on the local folder on show, so that the local lists follow what other programs (and the
// engine's downloads) make, remove and rename there. Changes come in bursts, a file at a time, so
// the first change of a burst sets a short timer and the lists are read when it runs out: a
// thousand files landing at once are read a few times, not a thousand.
class LocalFolderWatch : public QObject
{
    Q_OBJECT

  public:
    // How long the watch gathers changes before it tells of them.
    static constexpr int SettleMs = 100;

    LocalFolderWatch(const platform::DriveMap& drives, QObject* parent);

    // Watches folder (a Windows path) in place of the folder watched before. No folder (empty), or
    // one the drive map cannot place on the host, is not watched.
    void watch(const std::string& folder);
    // Watches the folder again if the watch was lost: a folder removed and made again under the same
    // name is another folder to the system.
    void rearm();

  signals:
    // Entries of the folder came, went or were renamed, or the folder itself went; once per burst.
    void changed();

  private:
    const platform::DriveMap& m_drives;
    QFileSystemWatcher* m_watcher;
    QTimer* m_settle;
    QString m_hostFolder;
};

} // namespace window

#pragma once

#include <string>
#include <vector>

#include <QTreeWidget>

#include "platform/drive_map.h"
#include "platform/file_system.h"

namespace window {

// A directory tree list: the drive's root, each directory down to the current one, then the current
// directory's subdirectories. Opening an entry (double click or Enter) makes it current.
class DirListBox : public QTreeWidget
{
    Q_OBJECT

  public:
    DirListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent = nullptr);

    // The current directory in its full form ("C:\" or "C:\a\b"); empty until one is set.
    const std::string& path() const { return m_path; }
    // Makes a directory current; a bare drive ("D:") gives that drive's current directory. Throws
    // platform::Failure when it is not an existing directory, leaving the list as it was.
    void setPath(const std::string& directory);
    // Re-reads the current directory's subdirectories.
    void refresh();

  signals:
    // The current directory changed, by the program or by the user.
    void pathChanged();

  private:
    void fill(const std::string& directory, std::vector<std::string> subdirectories);

    platform::DriveMap& m_drives;
    platform::FileSystem& m_files;
    std::string m_path;
};

} // namespace window

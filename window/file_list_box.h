#pragma once

#include <string>

#include <QListWidget>

#include "platform/drive_map.h"
#include "platform/file_system.h"

namespace window {

// A file list: the ordinary files of one directory (no subdirectories, no hidden files), bare
// names in alphabetical order.
class FileListBox : public QListWidget
{
    Q_OBJECT

  public:
    FileListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent = nullptr);

    // The directory listed, in its full form ("C:\" or "C:\a\b"); empty until one is set.
    const std::string& path() const { return m_path; }
    // Lists a directory; a bare drive ("D:") gives that drive's current directory. Throws
    // platform::Failure when it cannot be listed, leaving the list as it was.
    void setPath(const std::string& directory);
    // Re-reads the directory.
    void refresh();
    // The selected file's bare name; empty when none is selected.
    std::string fileName() const;

  private:
    void fill(std::vector<std::string> names);

    platform::DriveMap& m_drives;
    platform::FileSystem& m_files;
    std::string m_path;
};

} // namespace window

#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "platform/services.h"
#include "window/controls.h"
#include "window/file_table.h"

class QPushButton;
class QWidget;

namespace window {

class Dialogs;
class Layout;
class LocalFolderWatch;

// The Local pane: the drive, directory and file lists of this computer, its name box LFilename and
// its quick commands on local files, which it carries out itself beneath each drive's folder,
// following no link there (local_files.h). Upload and Compare stand among its buttons but ask the
// engine: the window hands them to the Remote pane.
class LocalPane : public QObject
{
    Q_OBJECT

  public:
    // Builds the pane's controls in holder, at their places in layout, showing the process's current
    // drive and directory.
    LocalPane(QWidget* holder, const Layout& layout, platform::Services services, Dialogs& dialogs);

    // The folder on show, as the file list names it.
    std::string directory() const;
    // The names the file list shows.
    std::vector<std::string> entries() const;
    // LFilename's text as the local commands, Upload and Compare take it: a name or relative path in
    // the directory on show.
    std::string typedPath() const;

    // The pane's caption names the local node.
    void showDescription(const std::string& description);
    // The local lists start at the process's current drive and directory. A drive that is not ready
    // leaves them empty.
    void showCurrentDirectory();
    // Shows folder, when it is still there, making it the current directory, as a first start makes
    // the home directory, so that the lists, and the drive list's way back to this drive, start there.
    void reopenFolder(const std::string& folder);

    // The order of the file list, kept across starts.
    void setFileOrder(const FileOrder& order);
    FileOrder fileOrder() const;
    // What is selected in the lists: files of the file list and subdirectories of the directory
    // list, by their names in the folder on show, for the commands that act on several at once.
    std::vector<SelectedEntry> selection() const;
    // The keyboard goes to the file list.
    void takeFocus();

    QPushButton* uploadButton() const { return m_controls.Upload; }
    QPushButton* compareButton() const { return m_controls.Compare; }

  signals:
    // Something the user should hear of in the status bar (the folder on show gone).
    void notice(const std::string& text);

  private:
    void build(QWidget* holder, const Layout& layout);
    void connectControls();
    void onDriveChange();
    void onLDirListChange();
    void onLFileListClick();
    // The selection changed: with several entries selected the name box says how many.
    void onLocalSelectionChange();
    // The file selected in LFileList with its directory; the directory and "\" when none is.
    std::string SelectedLocalPath() const;
    void onLPropertiesClick();
    void onLDeleteClick();
    // Rename and Copy: the same questions, then move or copy the selected file to LFilename's text.
    void moveOrCopyLocalFile(bool copy);
    // The local folder on show changed on disk: the lists read it again.
    void onLocalFolderChanged();

    platform::Services m_services;
    Dialogs& m_dialogs;
    LocalControls m_controls;
    LocalFolderWatch* m_localWatch = nullptr;
    bool m_countShown = false; // LFilename counts the entries selected
};

} // namespace window

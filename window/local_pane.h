#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "platform/services.h"
#include "protocol/request_states.h"
#include "window/controls.h"
#include "window/dragged_entries.h"
#include "window/file_table.h"
#include "window/job_requests.h"

class QPushButton;
class QWidget;

namespace window {

class Dialogs;
class Layout;
class LocalCopies;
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
    // Whether LFilename names the file selected in LFileList as the click put it there: the
    // commands then act on that file by its name, never reading it as a pattern.
    bool namesPickedFile() const;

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
    SourceEntries selection() const;
    // The selection while LFilename counts it ("3 files, 2 folders"): the commands then act on every
    // entry of it. Nothing once the user has typed a name there, or while one entry is picked.
    std::optional<SourceEntries> selectionNamed() const;
    // The keyboard goes to the file list.
    void takeFocus();
    // The selection as a drag carries it: full paths in the folder on show.
    DraggedEntries draggedSelection() const;
    // Files dropped from the desktop: each copied into the folder on show under its own name, as
    // LCopy copies, after the same question when a file stands there. A folder is refused in words.
    void copyHere(const std::vector<std::string>& paths);

    QPushButton* uploadButton() const { return m_controls.Upload; }
    QPushButton* compareButton() const { return m_controls.Compare; }
    // The copies LCopy started, which run beside the window's thread.
    LocalCopies& copies() const { return *m_copies; }
    const LocalControls& controls() const { return m_controls; }

    // The commands of the keys and the menu bar (commands.h), and the path box.
    // Enter: the entry the keyboard is on in the list that has the focus, as a double click on it.
    void open();
    // Backspace: the folder above the one on show.
    void upOneFolder();
    // Ctrl+R: the lists read the folder on show again.
    void readAgain();
    // Shows the folder typed into the path box: a full path, or one read against the folder on show.
    // One that is not there is said in a message box, and the lists stay where they are.
    void goTo(const std::string& typed);

    // Deletes sources in folder after a question that names what their folders hold; what the
    // file system refuses is shown.
    void deleteLocal(const std::string& folder, const SourceEntries& sources);

  public slots:
    // Asks for a name and makes that folder in the folder on show.
    void onNewFolder();

  signals:
    // Something the user should hear of in the status bar (the folder on show gone).
    void notice(const std::string& text);
    // The lists show another folder.
    void folderShown(const std::string& folder);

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

    // Each file at paths copied into folder under its own name, as copyHere copies.
    void copyInto(const std::string& folder, const std::vector<std::string>& paths);
    // LCopy with several selected: each file copied into a folder asked for.
    void copySelection(const SourceEntries& sources);
    void onLPropertiesClick();
    void onLDeleteClick();
    // Rename and Copy: the same questions, then move or copy the selected file to LFilename's text.
    void moveOrCopyLocalFile(bool copy);
    // A copy that ran on its own thread ended: a failure is told, and the list shows the copy.
    void onCopyFinished(const protocol::RequestState& state);
    // The file and directory lists read the folder on show again.
    void refreshLists();
    // The local folder on show changed on disk: the lists read it again.
    void onLocalFolderChanged();

    platform::Services m_services;
    Dialogs& m_dialogs;
    LocalControls m_controls;
    LocalFolderWatch* m_localWatch = nullptr;
    LocalCopies* m_copies = nullptr;
    bool m_countShown = false; // LFilename counts the entries selected
};

} // namespace window

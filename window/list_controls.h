#pragma once

#include <string>
#include <vector>

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "window/file_table.h"
#include "window/list_drag.h"

namespace window {

// The window's list controls. Each entry keeps the bytes it was added with (text in the system's
// code page) beside its display text, so that an action uses a name exactly as it came, valid text
// or not.

// The entries of a list box (ListBox, FileListBox) as the bytes they were added with, first to last.
std::vector<std::string> entriesOf(const QListWidget& list);
// The entries of a drop-down list (DropDownList) as the bytes they were added with, first to last.
std::vector<std::string> entriesOf(const QComboBox& box);

// What ListBox and DropDownList share over their Qt list (QListWidget or QComboBox): entries the
// user picks but never edits, and a clicked() that comes whenever an entry is picked, by the user or
// by the program through pick(), and never when entries are added or removed.
template <typename QtList> class PickList : public QtList
{
  public:
    using QtList::QtList;

    // Appends an entry; its text is bytes in the system's code page, kept exactly as given.
    void addEntry(const std::string& text);
    // Puts an entry before the one at index (at the end for count()), as addEntry() keeps it.
    void insertEntry(int index, const std::string& text);
    // The text the entry at index was added with.
    std::string entry(int index) const;
    // The picked entry's text as it was added; empty when nothing is picked.
    std::string text() const;
    // Picks the entry at index and raises clicked() at once, before returning. Throws
    // platform::Failure(InvalidArgument) for an index that holds no entry.
    void pick(int index);

  protected:
    // Emits clicked(), a signal only a class of its own can declare.
    virtual void raiseClicked() = 0;
};

// A list box: a click on an entry or Enter on it picks it. Ctrl+click, Shift+click, Ctrl+A and
// Shift+arrows select several entries without picking any, and the arrow keys move through the
// entries without picking: a pick may open a folder, which a walk through the list must not.
class ListBox : public PickList<QListWidget>
{
    Q_OBJECT

  public:
    explicit ListBox(QWidget* parent = nullptr);

    // Appends entries as addEntry() does, in one insertion, so that the view lays the list out once
    // for all of them.
    void addEntries(const std::vector<std::string>& texts);
    // The selected entries' texts as they were added, in the order shown.
    std::vector<std::string> selectedEntries() const;
    // What a drag from the list carries; without it nothing is dragged.
    void setDragData(DragData made)
    {
        m_dragData = std::move(made);
        setDragEnabled(static_cast<bool>(m_dragData));
    }
    // The data a drag started now would carry.
    std::unique_ptr<QMimeData> dragData() const { return m_dragData ? m_dragData() : nullptr; }

  signals:
    void clicked();
    // A click without Ctrl or Shift starts the selection anew: what the pane's other list has
    // selected goes.
    void selectionRestarted();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override
    {
        runDrag(*this, dragData(), supportedActions);
    }

  private:
    void raiseClicked() override { emit clicked(); }

    DragData m_dragData;
};

// A drop-down list: the mouse, the wheel or the arrow keys pick an entry.
class DropDownList : public PickList<QComboBox>
{
    Q_OBJECT

  public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Shows the entry that names node (blanks around it and letter case aside, as nodes are
    // named) without raising clicked(); shows none when no entry names it.
    void showNode(const std::string& node);
    // Puts node among the entries in the order people read names (readsBefore), after the equal
    // ones; gives its index.
    int addNodeByName(const std::string& node);

  signals:
    void clicked();

  protected:
    // The arrow keys on the closed box move through the entries without picking one: each pick asks
    // for a listing. Enter, or the box losing the keyboard, picks the entry moved to.
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void raiseClicked() override { emit clicked(); }
    void pickMovedTo();

    bool m_movedWithoutPick = false;
};

// The drives of the drive map as a drop-down list, each shown by its lower-case letter ("c:"),
// whether it is ready or not.
class DriveListBox : public QComboBox
{
    Q_OBJECT

  public:
    explicit DriveListBox(platform::DriveMap& drives, QWidget* parent = nullptr);

    // Re-reads the drives, keeping the selected one where it is still there.
    void refresh();
    // The selected drive's upper-case letter, or 0 when none is selected.
    char drive() const;
    // Selects a drive, ready or not. Throws platform::Failure(NotFound) for a drive the map does not
    // hold.
    void setDrive(char drive);

  private:
    platform::DriveMap& m_drives;
};

// What DirListBox and FileListBox share over their Qt view: the local directory they list, read
// through the platform so that it shows Windows-style paths, as entries of type Entry.
template <typename QtView, typename Entry> class DirectoryList : public QtView
{
  public:
    DirectoryList(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent);

    // The directory listed, in its full form ("C:\" or "C:\a\b"); empty until one is set.
    const std::string& path() const { return m_path; }
    // Lists a directory; a bare drive ("D:") gives that drive's current directory. Throws
    // platform::Failure when it is not an existing directory or cannot be read, leaving the list as
    // it was.
    void setPath(const std::string& directory);
    // Reads the directory again, keeping the pick and the scroll position where their entries are
    // still there, and raising no signal of a pick.
    void refresh();

  protected:
    platform::FileSystem& fileSystem() const { return m_files; }
    // The entries the list shows for directory.
    virtual std::vector<Entry> namesIn(const std::string& directory) = 0;
    // Shows the entries read for directory in place of what the list showed. again: the directory
    // is the one listed before, read again, so what the user picked and how far the list is
    // scrolled stay where their entries still are.
    virtual void fill(const std::string& directory, std::vector<Entry> names, bool again) = 0;
    // Another directory is listed now.
    virtual void directoryChanged() {}

  private:
    platform::DriveMap& m_drives;
    platform::FileSystem& m_files;
    std::string m_path;
};

// A directory tree list: the drive's root, each directory down to the current one, then the current
// directory's subdirectories. Opening an entry (double click or Enter) makes it current. The
// subdirectories may be selected, several at once, as folders to act on.
class DirListBox : public DirectoryList<QTreeWidget, std::string>
{
    Q_OBJECT

  public:
    DirListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent = nullptr);

    // Opens the entry the keyboard is on, as a double click on it does.
    void openCurrent();
    // The full paths of the selected subdirectories of the current directory, in the order shown.
    std::vector<std::string> selectedFolders() const;
    // Unselects the subdirectories, leaving the way down to the current directory as it is.
    void clearFolderSelection();
    // What a drag from the list carries; without it nothing is dragged.
    void setDragData(DragData made)
    {
        m_dragData = std::move(made);
        setDragEnabled(static_cast<bool>(m_dragData));
    }
    // The data a drag started now would carry.
    std::unique_ptr<QMimeData> dragData() const { return m_dragData ? m_dragData() : nullptr; }

  signals:
    // The current directory changed, by the program or by the user.
    void pathChanged();
    // A click without Ctrl or Shift starts the selection anew: what the pane's other list has
    // selected goes.
    void selectionRestarted();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override
    {
        runDrag(*this, dragData(), supportedActions);
    }

  private:
    std::vector<std::string> namesIn(const std::string& directory) override;
    void fill(const std::string& directory, std::vector<std::string> subdirectories, bool again) override;
    void directoryChanged() override { emit pathChanged(); }

    DragData m_dragData;
};

// A file list: the ordinary files of one directory (no subdirectories, no hidden files), bare
// names in alphabetical order on arrival, with their sizes and times. Both local lists show the names
// shownLocally() lets through.
class FileListBox : public DirectoryList<FileTable, platform::DirectoryEntry>
{
    Q_OBJECT

  public:
    FileListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent = nullptr);

    // The current file's bare name while it is selected; empty when none is.
    std::string fileName() const;

  signals:
    // Another directory is listed now, by the program or by the user.
    void pathChanged();

  private:
    std::vector<platform::DirectoryEntry> namesIn(const std::string& directory) override;
    void fill(const std::string& directory, std::vector<platform::DirectoryEntry> entries,
              bool again) override;
    void directoryChanged() override { emit pathChanged(); }
};

} // namespace window

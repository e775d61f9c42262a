#include "window/local_pane.h"

#include <QPushButton>
#include <QTreeWidget>

#include "basics/windows_path.h"
#include "engine_link/guarding.h"
#include "platform/failure.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/file_checks.h"
#include "window/folder_questions.h"
#include "window/list_controls.h"
#include "window/local_copies.h"
#include "window/local_files.h"
#include "window/local_folder_watch.h"
#include "window/pane_layout.h"

namespace window {

using engine_link::guarded;
using engine_link::guardedTest;

LocalPane::LocalPane(QWidget* holder, const Layout& layout, platform::Services services, Dialogs& dialogs)
    : QObject(holder), m_services(services), m_dialogs(dialogs),
      m_copies(new LocalCopies(m_services.clock, this))
{
    build(holder, layout);
    showCurrentDirectory();
    connectControls();
}

void LocalPane::build(QWidget* holder, const Layout& layout)
{
    LocalControls& c = m_controls;
    c.LFrame = layout.frame(holder, "LFrame", "Local", {0, 0, 5175, 4575}, LeftHalf);
    c.Label2 = layout.label(c.LFrame, "Label2", "Files:", {120, 240, 2295, 255});
    c.LFileList = layout.place(new FileListBox(m_services.drives, m_services.files, c.LFrame), "LFileList",
                               {120, 480, 2295, 1845}, LeftHalf);
    c.Label1 = layout.label(c.LFrame, "Label1", "Directory tree:", {2520, 240, 2295, 255}, OverRightHalf);
    c.LDirList = layout.place(new DirListBox(m_services.drives, m_services.files, c.LFrame), "LDirList",
                              {2520, 480, 2295, 2115}, RightHalf);
    c.Label7 = layout.label(c.LFrame, "Label7", "(New) Path\\Filename:", {120, 2520, 2295, 255}, UnderLists);
    c.LFilename =
        layout.textBox(c.LFrame, "LFilename", "C:\\Dummy.txt", {120, 2760, 4935, 285}, UnderListsFullWidth);
    c.Label3 = layout.label(c.LFrame, "Label3", "Drive:", {120, 3120, 2295, 255}, UnderLists);
    c.Drive = layout.place(new DriveListBox(m_services.drives, c.LFrame), "Drive", {120, 3360, 4935, 315},
                           UnderListsFullWidth);
    c.Frame3 =
        layout.frame(c.LFrame, "Frame3", "Quick commands", {120, 3720, 4935, 735}, UnderListsFullWidth);
    std::tie(c.LProperties, c.LCopy, c.LDelete, c.LRename) = fileButtons(c.Frame3, layout, "L", "local");
    c.Compare = layout.button(c.Frame3, "Compare", "Compare", "Compare local and remote file",
                              {2280, 240, 1215, 375});
    c.Upload = layout.button(c.Frame3, "Upload", "Upload", "Upload local file", {3600, 240, 1215, 375});
}

std::string LocalPane::directory() const
{
    return m_controls.LFileList->path();
}

std::vector<std::string> LocalPane::entries() const
{
    return entriesOf(*m_controls.LFileList);
}

void LocalPane::showDescription(const std::string& description)
{
    m_controls.LFrame->setTitle(QStringLiteral("Local (") + shownText(description) + QStringLiteral(")"));
}

void LocalPane::showCurrentDirectory()
{
    const platform::DriveMap& drives = m_services.drives;
    guarded([&] { m_controls.Drive->setDrive(drives.currentDrive()); });
    guarded([&] { m_controls.LDirList->setPath(drives.currentDirectory()); });
    guarded([&] { m_controls.LFileList->setPath(drives.currentDirectory()); });
}

void LocalPane::reopenFolder(const std::string& folder)
{
    if (folder.empty() || !m_services.files.isDirectory(folder))
        return;
    m_services.drives.setCurrentDirectory(folder);
    showCurrentDirectory();
}

// A name typed without a drive and a root is taken in the directory on show, not in the process's
// current directory, which the lists do not follow. The questions show this path, so that the user
// sees which file a bare name means.
std::string LocalPane::typedPath() const
{
    return basics::resolveTypedName(m_controls.LFileList->path(), m_controls.LFilename->bytes());
}

// The three local lists follow each other only through these change events.
void LocalPane::connectControls()
{
    connect(m_controls.Drive, &QComboBox::currentIndexChanged, this, &LocalPane::onDriveChange);
    connect(m_controls.LDirList, &DirListBox::pathChanged, this, &LocalPane::onLDirListChange);
    // A click, Enter, and moving with the keyboard pick; emptying the list does not.
    connect(m_controls.LFileList, &FileTable::clicked, this, &LocalPane::onLFileListClick);
    connect(m_controls.LFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LocalPane::onLocalSelectionChange);
    connect(m_controls.LDirList, &QTreeWidget::itemSelectionChanged, this,
            &LocalPane::onLocalSelectionChange);
    // A selection started anew in one list ends the other's.
    connect(m_controls.LFileList, &FileTable::selectionRestarted, m_controls.LDirList,
            &DirListBox::clearFolderSelection);
    connect(m_controls.LDirList, &DirListBox::selectionRestarted, m_controls.LFileList,
            &FileTable::clearSelection);
    connect(m_controls.LProperties, &QPushButton::clicked, this, &LocalPane::onLPropertiesClick);
    connect(m_controls.LDelete, &QPushButton::clicked, this, &LocalPane::onLDeleteClick);
    connect(m_controls.LRename, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(false); });
    connect(m_controls.LCopy, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(true); });
    connect(m_copies, &LocalCopies::finished, this, &LocalPane::onCopyFinished);

    // The folder on show is watched, so that what other programs and the engine's downloads change
    // there is shown without a click.
    m_localWatch = new LocalFolderWatch(m_services.drives, this);
    connect(m_controls.LFileList, &FileListBox::pathChanged, this, [this] {
        m_localWatch->watch(m_controls.LFileList->path());
        emit folderShown(m_controls.LFileList->path());
    });
    connect(m_localWatch, &LocalFolderWatch::changed, this, &LocalPane::onLocalFolderChanged);
    m_localWatch->watch(m_controls.LFileList->path());
}

// A folder removed behind the pane's back gives way to the nearest folder above it that is still
// there, and the status bar says so; with none left (a drive gone) the lists stay as they are.
void LocalPane::onLocalFolderChanged()
{
    const std::string shown = m_controls.LFileList->path();
    if (shown.empty())
        return;
    const auto exists = [&](const std::string& folder) {
        return guardedTest([&] { return m_services.files.isDirectory(folder); }, false);
    };
    if (exists(shown)) {
        guarded([&] { m_controls.LFileList->refresh(); });
        guarded([&] {
            if (m_controls.LDirList->path() == shown)
                m_controls.LDirList->refresh();
        });
        m_localWatch->rearm();
        return;
    }
    basics::WindowsPath left = basics::WindowsPath(shown).parent();
    while (!left.isRoot() && !exists(left.text()))
        left = left.parent();
    if (exists(left.text())) {
        guarded([&] { m_controls.LDirList->setPath(left.text()); });
        guarded([&] {
            if (m_controls.LFileList->path() != m_controls.LDirList->path())
                m_controls.LFileList->setPath(m_controls.LDirList->path());
        });
    }
    const std::string now = m_controls.LFileList->path();
    emit notice(now != shown ? shown + " is gone: showing " + now : shown + " is gone");
}

// A drive that is not ready leaves both lists where they were.
void LocalPane::onDriveChange()
{
    const std::string drive = std::string(1, m_controls.Drive->drive()) + ":";
    guarded([&] { m_controls.LFileList->setPath(drive); });
    guarded([&] { m_controls.LDirList->setPath(drive); });
}

void LocalPane::onLDirListChange()
{
    guarded([&] { m_controls.LFileList->setPath(m_controls.LDirList->path()); });
}

void LocalPane::onLFileListClick()
{
    guarded([&] {
        const SourceEntries selected = selection();
        m_controls.LFilename->setBytes(selected.size() > 1 ? selectionText(selected) : SelectedLocalPath());
        m_countShown = selected.size() > 1;
    });
}

// Several entries selected are counted; once a count is shown, one left selected is named, as a
// pick names it. Otherwise the name box keeps what the user typed there.
void LocalPane::onLocalSelectionChange()
{
    guarded([&] {
        const SourceEntries selected = selection();
        if (selected.size() > 1) {
            m_controls.LFilename->setBytes(selectionText(selected));
            m_countShown = true;
        } else if (m_countShown && !m_controls.LFileList->fileName().empty()) {
            m_controls.LFilename->setBytes(SelectedLocalPath());
            m_countShown = false;
        }
    });
}

SourceEntries LocalPane::selection() const
{
    SourceEntries selected = m_controls.LFileList->selectedEntries();
    for (const std::string& folder : m_controls.LDirList->selectedFolders())
        selected.push_back({basics::WindowsPath(folder).fileName(), true});
    return selected;
}

std::optional<SourceEntries> LocalPane::selectionNamed() const
{
    return countedIn(*m_controls.LFilename, selection());
}

DraggedEntries LocalPane::draggedSelection() const
{
    return {PaneSide::Local, "", pathsIn(directory(), selection())};
}

void LocalPane::copyHere(const std::vector<std::string>& paths)
{
    copyInto(directory(), paths);
}

void LocalPane::copyInto(const std::string& folder, const std::vector<std::string>& paths)
{
    for (const std::string& source : paths) {
        if (guardedTest([&] { return m_services.files.isDirectory(source); }, false)) {
            m_dialogs.show("\"" + source + "\" is a folder: only files can be copied here.",
                           style::Ok + style::Exclamation, "MOXDESK");
            continue;
        }
        const std::string target = basics::joinText(folder, entryAt(source, false).entry.name);
        const bool due = guardedTest([&] { return localFileExists(m_services, target); }, true);
        if (due && !confirmed(m_dialogs, "Are you sure you want to overwrite this local file??", target))
            continue;
        try {
            m_copies->start(std::make_unique<LocalFileCopy>(m_services, source, target, due), source, target);
        } catch (const platform::Failure& failure) {
            showFailure(m_dialogs,
                        "The local file \"" + source + "\" could not be copied to \"" + target + "\".",
                        failure);
        }
    }
}

void LocalPane::setFileOrder(const FileOrder& order)
{
    m_controls.LFileList->setOrder(order);
}

FileOrder LocalPane::fileOrder() const
{
    return m_controls.LFileList->order();
}

void LocalPane::takeFocus()
{
    m_controls.LFileList->setFocus(Qt::OtherFocusReason);
}

std::string LocalPane::SelectedLocalPath() const
{
    // Textual: with no file picked the path ends with "\", and it is shown and sent as it stands.
    return basics::joinText(m_controls.LFileList->path(), m_controls.LFileList->fileName());
}

bool LocalPane::namesPickedFile() const
{
    return !m_controls.LFileList->fileName().empty() && m_controls.LFilename->bytes() == SelectedLocalPath();
}

// LFilename may hold a pattern: the name shown is the first file it matches, while the time stamp
// is that of a file of exactly that name, so a pattern shows a name and no time. A file picked in
// the list ("a*" among others) is that file.
void LocalPane::onLPropertiesClick()
{
    const std::string path = typedPath();
    std::string name;
    guarded([&] {
        if (namesPickedFile()) {
            localFileStat(m_services, path);
            name = m_controls.LFileList->fileName();
            return;
        }
        const std::vector<std::string> names = m_services.files.listFiles(path);
        if (!names.empty())
            name = names.front();
    });
    std::string message = "Filename: " + name + "\r\n";
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services, path);
        message +=
            "Date, time stamp: " + regionalDateTime(platform::localDateTime(stat.modifiedSeconds)) + "\r\n";
    });
    m_dialogs.show(message, style::Ok + style::Information, "Local file properties");
}

// The text names files as a pattern does: every file it matches is deleted, never a directory nor a
// link; the file picked in the list is deleted alone, whatever its name holds (folders go as entries
// given to deleteLocal). Nothing to delete, as a file the file system refuses, is told to the user.
void LocalPane::onLDeleteClick()
{
    if (const auto several = selectionNamed()) {
        deleteLocal(directory(), *several);
        return;
    }
    const std::string path = typedPath();
    // Read before the question: a reading of the folder meanwhile may take the pick away.
    const bool picked = namesPickedFile();
    if (confirmed(m_dialogs, "Are you sure you want to delete this file??", path)) {
        try {
            if (picked)
                removeLocalFile(m_services, path);
            else
                removeLocalFiles(m_services, path);
        } catch (const platform::Failure& failure) {
            showFailure(m_dialogs, "The local file \"" + path + "\" could not be deleted.", failure);
        }
    }
    guarded([&] { m_controls.LFileList->refresh(); });
}

// The folders' contents are counted before the question; one that cannot be counted makes the
// question say so.
void LocalPane::deleteLocal(const std::string& folder, const SourceEntries& sources)
{
    if (sources.empty())
        return;
    std::optional<FolderContents> contents = FolderContents{};
    for (const SourceEntry& source : sources) {
        if (!source.folder)
            continue;
        std::optional<FolderContents> counted;
        guarded([&] { counted = countLocalFolder(m_services, basics::joinText(folder, source.name)); });
        if (!counted) {
            contents.reset();
            break;
        }
        contents->files += counted->files;
        contents->folders += counted->folders;
    }
    if (!confirmedDelete(m_dialogs, folder, sources, std::nullopt, contents))
        return;
    for (const SourceEntry& source : sources) {
        const std::string path = basics::joinText(folder, source.name);
        try {
            if (source.folder)
                removeLocalFolder(m_services, path);
            else
                removeLocalFile(m_services, path);
        } catch (const platform::Failure& failure) {
            showFailure(m_dialogs,
                        "The local " + std::string(source.folder ? "folder" : "file") + " \"" + path +
                            "\" could not be deleted.",
                        failure);
        }
    }
    refreshLists();
}

// A name that stands in the folder on show, listed or not (a hidden one, a link), is taken.
void LocalPane::onNewFolder()
{
    const std::string shown = directory();
    if (shown.empty())
        return;
    const auto name = askNewFolderName(m_dialogs, [&](const std::string& candidate) {
        return amongNames(entries(), candidate) ||
               guardedTest(
                   [&] {
                       return localPlace(m_services, basics::joinText(shown, candidate)).standing !=
                              Standing::Nothing;
                   },
                   true);
    });
    if (!name)
        return;
    const std::string path = basics::joinText(shown, *name);
    try {
        makeLocalFolder(m_services, path);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The local folder \"" + path + "\" could not be made.", failure);
    }
    refreshLists();
}

void LocalPane::refreshLists()
{
    guarded([&] { m_controls.LFileList->refresh(); });
    guarded([&] {
        if (m_controls.LDirList->path() == m_controls.LFileList->path())
            m_controls.LDirList->refresh();
    });
}

// The overwrite question comes before the same-name check here, unlike the remote commands.
void LocalPane::moveOrCopyLocalFile(bool copy)
{
    if (copy) {
        if (const auto several = selectionNamed()) {
            copySelection(*several);
            return;
        }
    }
    // With no file selected there is no file to rename or copy.
    if (m_controls.LFileList->fileName().empty())
        return;
    const std::string target = typedPath();
    // A copy replaces what stands at the target, so a file there (or a link, which the copy would
    // replace, never write through) counts as a clash even when the list on show cannot name it
    // (another directory); a rename never replaces.
    const bool due = guardedTest(
        [&] {
            return nameClash(entriesOf(*m_controls.LFileList), target) ||
                   (copy && localFileExists(m_services, target));
        },
        true);
    if (due && !confirmed(m_dialogs, "Are you sure you want to overwrite this local file??", target))
        return;
    if (guardedTest([&] { return target == SelectedLocalPath(); }, true)) {
        refuseSameName(m_dialogs);
        m_controls.LFilename->setFocus();
        return;
    }
    const std::string source = SelectedLocalPath();
    try {
        if (copy) {
            // Only a question answered Yes lets the copy replace what stands at the target by then: a
            // file that came meanwhile, unasked, stays and the copy fails. Its bytes move beside the
            // window's thread (a large file froze the window); its end refreshes the list.
            m_copies->start(std::make_unique<LocalFileCopy>(m_services, source, target, due), source, target);
            return;
        }
        renameLocalFile(m_services, source, target);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The local file \"" + source + "\" could not be " + (copy ? "copied" : "renamed") +
                        " to \"" + target + "\".",
                    failure);
    }
    guarded([&] { m_controls.LFileList->refresh(); });
}

// Several selected have no one target to type: the folder they go into is asked for, and each file
// is copied there under its own name, as dropped files are.
void LocalPane::copySelection(const SourceEntries& sources)
{
    const std::optional<std::string> typed =
        m_dialogs.askText("Copy the selected files into which local folder?", "Duplicate local files");
    if (!typed || typed->empty())
        return;
    std::string folder;
    try {
        folder = m_services.drives.absolute(basics::resolveTypedName(directory(), *typed));
        if (!m_services.files.isDirectory(folder)) {
            m_dialogs.show("There is no local folder \"" + folder + "\".", style::Ok + style::Exclamation,
                           "MOXDESK");
            return;
        }
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The local folder \"" + *typed + "\" cannot be copied into.", failure);
        return;
    }
    if (basics::WindowsPath(folder) == basics::WindowsPath(directory())) {
        refuseSameName(m_dialogs);
        return;
    }
    copyInto(folder, pathsIn(directory(), sources));
}

void LocalPane::onCopyFinished(const protocol::RequestState& state)
{
    if (state.phase == protocol::RequestPhase::Failed)
        showFailure(m_dialogs,
                    "The local file \"" + state.fromPath + "\" could not be copied to \"" + state.toPath +
                        "\".",
                    state.reason);
    guarded([&] { m_controls.LFileList->refresh(); });
}

void LocalPane::open()
{
    if (m_controls.LDirList->hasFocus())
        m_controls.LDirList->openCurrent();
    else if (m_controls.LFileList->hasFocus())
        m_controls.LFileList->openCurrent();
}

void LocalPane::upOneFolder()
{
    const std::string shown = m_controls.LDirList->path();
    if (shown.empty() || basics::WindowsPath(shown).isRoot())
        return;
    guarded([&] { m_controls.LDirList->setPath(basics::WindowsPath(shown).parent().text()); });
}

void LocalPane::readAgain()
{
    onLocalFolderChanged();
}

void LocalPane::goTo(const std::string& typed)
{
    if (typed.empty())
        return;
    std::string folder;
    bool there = false;
    try {
        folder = m_services.drives.absolute(basics::resolveTypedName(directory(), typed));
        there = m_services.files.isDirectory(folder);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs, "The local folder \"" + typed + "\" cannot be shown.", failure);
        return;
    }
    if (!there) {
        m_dialogs.show("There is no local folder \"" + folder + "\".", style::Ok + style::Exclamation,
                       "MOXDESK");
        return;
    }
    reopenFolder(folder);
    // Also when the folder was on show already: the box then shows it as the lists name it.
    emit folderShown(directory());
}

} // namespace window

#include <QPushButton>

#include "basics/windows_path.h"
#include "platform/failure.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/file_checks.h"
#include "window/list_controls.h"
#include "window/local_folder_watch.h"
#include "window/main_window.h"
#include "window/status_bar.h"

namespace window {

// A name typed without a drive and a root is taken in the directory on show, not in the process's
// current directory, which the lists do not follow. The questions show this path, so that the user
// sees which file a bare name means.
std::string Window::localPathTyped() const
{
    return basics::resolveTypedName(m_controls.LFileList->path(), m_controls.LFilename->bytes());
}

// The three local lists follow each other only through these change events.
void Window::connectLocalPane()
{
    connect(m_controls.Drive, &QComboBox::currentIndexChanged, this, &Window::onDriveChange);
    connect(m_controls.LDirList, &DirListBox::pathChanged, this, &Window::onLDirListChange);
    connect(m_controls.LFileList, &QListWidget::itemClicked, this, &Window::onLFileListClick);
    // Moving the selection with the keyboard counts as a click; emptying the list does not.
    connect(m_controls.LFileList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_controls.LFileList->fileName().empty())
            onLFileListClick();
    });
    // Enter on an entry counts as a click on it, also on one the keyboard moved to without picking it.
    connect(m_controls.LFileList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        m_controls.LFileList->setCurrentItem(item);
        onLFileListClick();
    });
    connect(m_controls.LProperties, &QPushButton::clicked, this, &Window::onLPropertiesClick);
    connect(m_controls.LDelete, &QPushButton::clicked, this, &Window::onLDeleteClick);
    connect(m_controls.LRename, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(false); });
    connect(m_controls.LCopy, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(true); });

    // The folder on show is watched, so that what other programs and the engine's downloads change
    // there is shown without a click.
    m_localWatch = new LocalFolderWatch(m_services.drives, this);
    connect(m_controls.LFileList, &FileListBox::pathChanged, this,
            [this] { m_localWatch->watch(m_controls.LFileList->path()); });
    connect(m_localWatch, &LocalFolderWatch::changed, this, &Window::onLocalFolderChanged);
    m_localWatch->watch(m_controls.LFileList->path());
}

// A folder removed behind the pane's back gives way to the nearest folder above it that is still
// there, and the status bar says so; with none left (a drive gone) the lists stay as they are.
void Window::onLocalFolderChanged()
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
    m_controls.Status->showNotice(now != shown ? shown + " is gone: showing " + now : shown + " is gone");
}

// A drive that is not ready leaves both lists where they were.
void Window::onDriveChange()
{
    const std::string drive = std::string(1, m_controls.Drive->drive()) + ":";
    guarded([&] { m_controls.LFileList->setPath(drive); });
    guarded([&] { m_controls.LDirList->setPath(drive); });
}

void Window::onLDirListChange()
{
    guarded([&] { m_controls.LFileList->setPath(m_controls.LDirList->path()); });
}

void Window::onLFileListClick()
{
    guarded([&] { m_controls.LFilename->setBytes(SelectedLocalPath()); });
}

std::string Window::SelectedLocalPath() const
{
    // Textual: with no file picked the path ends with "\", and it is shown and sent as it stands.
    return basics::joinText(m_controls.LFileList->path(), m_controls.LFileList->fileName());
}

// LFilename may hold a pattern: the name shown is the first file it matches, while the time stamp
// is that of a file of exactly that name, so a pattern shows a name and no time.
void Window::onLPropertiesClick()
{
    const std::string path = localPathTyped();
    std::string name;
    guarded([&] {
        const std::vector<std::string> names = m_services.files.listFiles(path);
        if (!names.empty())
            name = names.front();
    });
    std::string message = "Filename: " + name + "\r\n";
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services.files, path);
        message +=
            "Date, time stamp: " + regionalDateTime(platform::localDateTime(stat.modifiedSeconds)) + "\r\n";
    });
    m_dialogs.show(message, style::Ok + style::Information, "Local file properties");
}

// The text names files as a pattern does: every file it matches is deleted, never a directory.
// Nothing to delete, as a file the file system refuses, is told to the user.
void Window::onLDeleteClick()
{
    const std::string path = localPathTyped();
    if (confirmed(m_dialogs, "Are you sure you want to delete this file??", path)) {
        try {
            m_services.files.removeMatching(path);
        } catch (const platform::Failure& failure) {
            showFailure(m_dialogs, "The local file \"" + path + "\" could not be deleted.", failure);
        }
    }
    guarded([&] { m_controls.LFileList->refresh(); });
}

// The overwrite question comes before the same-name check here, unlike the remote commands.
void Window::moveOrCopyLocalFile(bool copy)
{
    // With no file selected there is no file to rename or copy.
    if (m_controls.LFileList->fileName().empty())
        return;
    const std::string target = localPathTyped();
    // A copy replaces what stands at the target, so a file there counts as a clash even when the list
    // on show cannot name it (another directory); a rename never replaces.
    const bool due = guardedTest(
        [&] {
            return nameClash(entriesOf(*m_controls.LFileList), target) ||
                   (copy && localFileExists(m_services.files, target));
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
        if (copy)
            m_services.files.copy(source, target);
        else
            m_services.files.rename(source, target);
    } catch (const platform::Failure& failure) {
        showFailure(m_dialogs,
                    "The local file \"" + source + "\" could not be " + (copy ? "copied" : "renamed") +
                        " to \"" + target + "\".",
                    failure);
    }
    guarded([&] { m_controls.LFileList->refresh(); });
}

} // namespace window

#include <QPushButton>

#include "window/dir_list_box.h"
#include "window/display_text.h"
#include "window/drive_list_box.h"
#include "window/file_list_box.h"
#include "window/guarded.h"
#include "window/main_window.h"
#include "window/text_box.h"
#include "window/windows_path.h"

namespace window {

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
    connect(m_controls.LProperties, &QPushButton::clicked, this, &Window::onLPropertiesClick);
    connect(m_controls.LDelete, &QPushButton::clicked, this, &Window::onLDeleteClick);
    connect(m_controls.LRename, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(false); });
    connect(m_controls.LCopy, &QPushButton::clicked, this, [this] { moveOrCopyLocalFile(true); });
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
    guarded([&] { m_controls.LFilename->setText(displayText(SelectedLocalPath())); });
}

std::string Window::SelectedLocalPath() const
{
    return withTrailingBackslash(m_controls.LFileList->path()) + m_controls.LFileList->fileName();
}

} // namespace window

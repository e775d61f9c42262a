/*
 * Lists the files of one directory in a list widget, sorted for display, with each item carrying
 * its name's original bytes. setPath resolves and checks the directory, then reads and remembers
 * it; refresh re-reads the remembered directory, and fileName reads the bytes back from the
 * current item.
 */
#include "window/file_list_box.h"

#include "platform/failure.h"
#include "window/display_text.h"
#include "window/windows_path.h"

namespace window {

namespace {

constexpr int NameRole = Qt::UserRole;

std::vector<std::string> filesOf(platform::FileSystem& files, const std::string& directory)
{
    // Lists through a wildcard pattern: "C:\" gives "C:\*" and "C:\a" gives "C:\a\*".
    return files.listFiles(withTrailingBackslash(directory) + "*");
}

} // namespace

FileListBox::FileListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : QListWidget(parent), m_drives(drives), m_files(files)
{
}

void FileListBox::setPath(const std::string& directory)
{
    const std::string full = m_drives.absolute(directory);
    if (!m_files.isDirectory(full))
        throw platform::Failure(platform::FailureKind::NotFound, "No such directory: " + directory);
    // The listing is read before m_path changes, so a throwing listFiles leaves the old path and
    // list in place.
    std::vector<std::string> names = filesOf(m_files, full);
    m_path = full;
    fill(std::move(names));
}

void FileListBox::refresh()
{
    // Before any setPath there is no path, and nothing is listed.
    if (!m_path.empty())
        fill(filesOf(m_files, m_path));
}

std::string FileListBox::fileName() const
{
    const QListWidgetItem* item = currentItem();
    // A current item can remain while it is not selected; then no file is named.
    return item != nullptr && item->isSelected() ? item->data(NameRole).toByteArray().toStdString()
                                                 : std::string();
}

void FileListBox::fill(std::vector<std::string> names)
{
    // Sorted before the old items are cleared, by decoded text regardless of case.
    sortForDisplay(names);
    clear();
    for (const std::string& name : names) {
        // Passing this as parent appends the item to the list.
        auto* item = new QListWidgetItem(displayText(name), this);
        item->setData(NameRole, QByteArray::fromStdString(name));
    }
}

} // namespace window

/*
 * Shows one directory as a tree: the drive root, one nested entry for each path component down to
 * the current directory, then that directory's subdirectories as its children. setPath resolves
 * the directory through the drive map, checks it and lists it through the file system, remembers
 * it, and rebuilds the whole tree with fill. refresh rebuilds from the remembered path. Each entry
 * carries its full path in a data role, so activating any entry feeds that path back into setPath.
 */
#include "window/dir_list_box.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QStyle>

#include "platform/failure.h"
#include "window/display_text.h"
#include "window/guarded.h"
#include "window/windows_path.h"

namespace window {

namespace {

constexpr int PathRole = Qt::UserRole;

std::vector<std::string> components(const std::string& directory)
{
    std::vector<std::string> parts;
    // Expects the full form that DriveMap::absolute gives. For "C:\a\b", start 3 finds no
    // backslash until 4 and gives "a", then start 5 finds none, so end is the size 6 and gives
    // "b". "C:\" gives no parts at all.
    std::size_t start = 3; // after "C:\"
    while (start < directory.size()) {
        const std::size_t end = std::min(directory.find('\\', start), directory.size());
        parts.push_back(directory.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

QTreeWidgetItem* entry(const QString& text, const std::string& path, QStyle::StandardPixmap picture)
{
    auto* item = new QTreeWidgetItem({text});
    item->setIcon(0, QApplication::style()->standardIcon(picture));
    // The path is kept as raw bytes, not as display text, so code-page bytes come back exactly
    // when the entry is activated.
    item->setData(0, PathRole, QByteArray::fromStdString(path));
    return item;
}

} // namespace

DirListBox::DirListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : QTreeWidget(parent), m_drives(drives), m_files(files)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // Every entry stays open: a tree arrow would offer to close what cannot be closed.
    setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // setPath throws for a directory that no longer exists, so the call runs inside guarded.
        guarded([&] { setPath(item->data(0, PathRole).toByteArray().toStdString()); });
    });
}

void DirListBox::setPath(const std::string& directory)
{
    const std::string full = m_drives.absolute(directory);
    if (!m_files.isDirectory(full))
        throw platform::Failure(platform::FailureKind::NotFound, "No such directory: " + directory);
    // The listing is read before m_path changes, so a throwing listDirectories leaves both the
    // path and the tree as they were.
    const std::vector<std::string> subdirectories = m_files.listDirectories(full);
    // The tree is always rebuilt, but pathChanged comes only when the full path really differs.
    const bool changed = full != m_path;
    m_path = full;
    fill(full, subdirectories);
    if (changed)
        emit pathChanged();
}

void DirListBox::refresh()
{
    if (!m_path.empty())
        fill(m_path, m_files.listDirectories(m_path));
}

void DirListBox::fill(const std::string& directory, std::vector<std::string> subdirectories)
{
    clear();
    // The first three characters are the drive root, such as "C:\".
    std::string path = directory.substr(0, 3);
    QTreeWidgetItem* current = entry(displayText(path), path, QStyle::SP_DriveHDIcon);
    addTopLevelItem(current);
    for (const std::string& part : components(directory)) {
        // The path grows one component at a time: "C:\", then "C:\a", then "C:\a\b".
        path = withTrailingBackslash(path) + part;
        QTreeWidgetItem* child = entry(displayText(part), path, QStyle::SP_DirOpenIcon);
        current->addChild(child);
        current = child;
    }
    sortForDisplay(subdirectories);
    for (const std::string& name : subdirectories)
        current->addChild(
            entry(displayText(name), withTrailingBackslash(directory) + name, QStyle::SP_DirClosedIcon));
    expandAll();
    // current ends on the deepest component, which is the directory itself, so it is selected and
    // its subdirectories hang directly below it.
    setCurrentItem(current);
}

} // namespace window

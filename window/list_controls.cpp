#include "window/list_controls.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include "basics/windows_path.h"
#include "databank/text.h"
#include "engine_link/guarding.h"
#include "platform/failure.h"
#include "window/display_text.h"
#include "window/local_names.h"

namespace window {

namespace {

// Where an entry keeps its bytes: the text it was added with or, in the directory tree, the full
// path it stands for.
constexpr int BytesRole = Qt::UserRole;

std::string bytesIn(const QVariant& data)
{
    return data.toByteArray().toStdString();
}

// Where the two Qt lists under PickList differ.

void insert(QListWidget& list, int index, const std::string& text)
{
    auto* item = new QListWidgetItem(shownText(text));
    item->setData(BytesRole, QByteArray::fromStdString(text));
    list.insertItem(index, item);
}

void insert(QComboBox& box, int index, const std::string& text)
{
    box.insertItem(index, shownText(text), QByteArray::fromStdString(text));
}

QVariant bytesAt(const QListWidget& list, int index)
{
    const QListWidgetItem* item = list.item(index);
    return item ? item->data(BytesRole) : QVariant();
}

QVariant bytesAt(const QComboBox& box, int index)
{
    return box.itemData(index, BytesRole);
}

QVariant pickedBytes(const QListWidget& list)
{
    const QListWidgetItem* item = list.currentItem();
    return item ? item->data(BytesRole) : QVariant();
}

QVariant pickedBytes(const QComboBox& box)
{
    return box.currentData(BytesRole);
}

void setPicked(QListWidget& list, int row)
{
    list.setCurrentRow(row);
}

void setPicked(QComboBox& box, int index)
{
    box.setCurrentIndex(index);
}

QString driveText(char drive)
{
    return QChar(std::tolower(static_cast<unsigned char>(drive))) + QStringLiteral(":");
}

std::vector<std::string> shownOnly(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& name) { return !shownLocally(name); });
    return names;
}

QTreeWidgetItem* treeEntry(const QString& text, const std::string& path, QStyle::StandardPixmap picture)
{
    auto* item = new QTreeWidgetItem({text});
    item->setIcon(0, QApplication::style()->standardIcon(picture));
    item->setData(0, BytesRole, QByteArray::fromStdString(path));
    return item;
}

} // namespace

std::vector<std::string> entriesOf(const QListWidget& list)
{
    std::vector<std::string> entries;
    for (int row = 0; row < list.count(); ++row)
        entries.push_back(bytesIn(list.item(row)->data(BytesRole)));
    return entries;
}

std::vector<std::string> entriesOf(const QComboBox& box)
{
    std::vector<std::string> entries;
    for (int index = 0; index < box.count(); ++index)
        entries.push_back(bytesIn(box.itemData(index, BytesRole)));
    return entries;
}

template <typename QtList> void PickList<QtList>::addEntry(const std::string& text)
{
    insert(*this, this->count(), text);
}

template <typename QtList> void PickList<QtList>::insertEntry(int index, const std::string& text)
{
    insert(*this, index, text);
}

template <typename QtList> std::string PickList<QtList>::entry(int index) const
{
    return bytesIn(bytesAt(*this, index));
}

template <typename QtList> std::string PickList<QtList>::text() const
{
    return bytesIn(pickedBytes(*this));
}

template <typename QtList> void PickList<QtList>::pick(int index)
{
    if (index < 0 || index >= this->count())
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "No entry " + std::to_string(index) + " to pick");
    setPicked(*this, index);
    raiseClicked();
}

template class PickList<QListWidget>;
template class PickList<QComboBox>;

// Every entry is one line of text. Telling the view so spares it measuring every entry again each
// time it lays the list out: the poll tick lets the window catch up after each entry it adds, and
// with all entries measured each time a listing of 10,000 entries took minutes to show.
ListBox::ListBox(QWidget* parent) : PickList(parent)
{
    setUniformItemSizes(true);
}

void ListBox::addEntries(const std::vector<std::string>& texts)
{
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        labels.append(shownText(text));
    const int first = count();
    addItems(labels);
    // The view shows only the display text, so it need not hear of the bytes; told of each entry's
    // change it would lay the whole list out again to find where that entry stands.
    const QSignalBlocker quiet(model());
    for (std::size_t i = 0; i < texts.size(); ++i)
        item(first + static_cast<int>(i))->setData(BytesRole, QByteArray::fromStdString(texts[i]));
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr)
        emit clicked();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter picks the entry the keyboard is on, as a click on it does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        setCurrentRow(currentRow());
        emit clicked();
        return;
    }
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit clicked();
}

DropDownList::DropDownList(QWidget* parent) : PickList(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DropDownList::clicked);
}

void DropDownList::showNode(const std::string& node)
{
    const std::string wanted = databank::trimBlanks(node);
    int found = -1;
    for (int index = 0; index < count() && found < 0; ++index) {
        if (databank::equalsIgnoringCase(databank::trimBlanks(bytesIn(itemData(index, BytesRole))), wanted))
            found = index;
    }
    setCurrentIndex(found);
}

int DropDownList::addNodeByName(const std::string& node)
{
    const std::vector<std::string> entries = entriesOf(*this);
    const auto place = std::upper_bound(entries.begin(), entries.end(), node, readsBefore);
    const auto index = static_cast<int>(place - entries.begin());
    insertEntry(index, node);
    return index;
}

DriveListBox::DriveListBox(platform::DriveMap& drives, QWidget* parent) : QComboBox(parent), m_drives(drives)
{
    refresh();
}

void DriveListBox::refresh()
{
    const char selected = drive();
    const QSignalBlocker quiet(this);
    clear();
    for (char letter : m_drives.drives())
        addItem(driveText(letter), QChar(letter));
    setCurrentIndex(selected != 0 ? findData(QChar(selected)) : -1);
}

char DriveListBox::drive() const
{
    const QVariant letter = currentData();
    return letter.isValid() ? static_cast<char>(letter.toChar().toLatin1()) : char(0);
}

void DriveListBox::setDrive(char drive)
{
    const int index = findData(QChar(std::toupper(static_cast<unsigned char>(drive))));
    if (index < 0)
        throw platform::Failure(platform::FailureKind::NotFound,
                                std::string("No such drive: ") + drive + ":");
    setCurrentIndex(index);
}

template <typename QtView>
DirectoryList<QtView>::DirectoryList(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : QtView(parent), m_drives(drives), m_files(files)
{
}

template <typename QtView> void DirectoryList<QtView>::setPath(const std::string& directory)
{
    const std::string full = m_drives.absolute(directory);
    if (!m_files.isDirectory(full))
        throw platform::Failure(platform::FailureKind::NotFound, "No such directory: " + directory);
    std::vector<std::string> names = namesIn(full);
    const bool changed = full != m_path;
    m_path = full;
    fill(full, std::move(names), !changed);
    if (changed)
        directoryChanged();
}

template <typename QtView> void DirectoryList<QtView>::refresh()
{
    if (!m_path.empty())
        fill(m_path, namesIn(m_path), true);
}

template class DirectoryList<QTreeWidget>;
template class DirectoryList<QListWidget>;

DirListBox::DirListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : DirectoryList(drives, files, parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // Every entry stays open: a tree arrow would offer to close what cannot be closed.
    setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        engine_link::guarded([&] { setPath(bytesIn(item->data(0, BytesRole))); });
    });
}

void DirListBox::openCurrent()
{
    if (currentItem() != nullptr)
        emit itemActivated(currentItem(), 0);
}

std::vector<std::string> DirListBox::namesIn(const std::string& directory)
{
    return shownOnly(fileSystem().listDirectories(directory));
}

void DirListBox::fill(const std::string& directory, std::vector<std::string> subdirectories, bool again)
{
    const QTreeWidgetItem* before = again ? currentItem() : nullptr;
    const std::optional<std::string> picked =
        before != nullptr ? std::optional(bytesIn(before->data(0, BytesRole))) : std::nullopt;
    const int scrolled = verticalScrollBar()->value();
    clear();
    const basics::WindowsPath full(directory);
    basics::WindowsPath path = basics::WindowsPath::driveRoot(full.drive());
    QTreeWidgetItem* current = treeEntry(shownText(path.text()), path.text(), QStyle::SP_DriveHDIcon);
    addTopLevelItem(current);
    for (const std::string& part : full.components()) {
        path = path / part;
        QTreeWidgetItem* child = treeEntry(shownText(part), path.text(), QStyle::SP_DirOpenIcon);
        current->addChild(child);
        current = child;
    }
    sortForDisplay(subdirectories);
    QTreeWidgetItem* keep = current;
    for (const std::string& name : subdirectories) {
        QTreeWidgetItem* child = treeEntry(shownText(name), (full / name).text(), QStyle::SP_DirClosedIcon);
        current->addChild(child);
        if (bytesIn(child->data(0, BytesRole)) == picked)
            keep = child;
    }
    expandAll();
    setCurrentItem(keep);
    if (again)
        verticalScrollBar()->setValue(scrolled);
}

// One line of text an entry, as in ListBox: the list is read again whenever its folder changes on
// disk, and a view that measures every entry each time lays out a large folder slowly.
FileListBox::FileListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : DirectoryList(drives, files, parent)
{
    setUniformItemSizes(true);
}

std::string FileListBox::fileName() const
{
    const QListWidgetItem* item = currentItem();
    return item != nullptr && item->isSelected() ? bytesIn(item->data(BytesRole)) : std::string();
}

std::vector<std::string> FileListBox::namesIn(const std::string& directory)
{
    // The folder by its name alone: one named "a*" is no pattern.
    return shownOnly(fileSystem().listFilesIn(directory));
}

// A reading again raises no pick: the window takes a pick for a click, which puts the file's path
// into the name box over whatever the user typed there.
void FileListBox::fill(const std::string&, std::vector<std::string> names, bool again)
{
    sortForDisplay(names);
    const auto bytesOfItem = [](const QListWidgetItem* item) {
        return item != nullptr ? std::optional(bytesIn(item->data(BytesRole))) : std::nullopt;
    };
    const std::optional<std::string> current = again ? bytesOfItem(currentItem()) : std::nullopt;
    const bool selected = current && currentItem()->isSelected();
    const std::optional<std::string> top = again ? bytesOfItem(itemAt(0, 0)) : std::nullopt;
    const int scrolled = verticalScrollBar()->value();

    const QSignalBlocker quiet(this);
    clear();
    QListWidgetItem* currentAgain = nullptr;
    QListWidgetItem* topAgain = nullptr;
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(shownText(name), this);
        item->setData(BytesRole, QByteArray::fromStdString(name));
        if (name == current)
            currentAgain = item;
        if (name == top)
            topAgain = item;
    }
    if (!again)
        return;
    if (currentAgain != nullptr)
        setCurrentItem(currentAgain,
                       selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    if (topAgain != nullptr)
        scrollToItem(topAgain, QAbstractItemView::PositionAtTop);
    else
        verticalScrollBar()->setValue(scrolled);
}

} // namespace window

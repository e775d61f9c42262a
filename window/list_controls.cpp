/*
 * Implements the window's list controls, each keeping an entry's original bytes under a Qt data
 * role beside its display text. PickList reaches QListWidget and QComboBox through overloaded free
 * helpers, and ListBox and DropDownList add their own pick rules over it. DirectoryList resolves a
 * local directory through DriveMap, checks it, reads it through FileSystem and hands the entries
 * to the subclass's fill, with again set when the same directory is read once more. DirListBox
 * builds a tree from the drive root down, and FileListBox fills a FileTable and restores
 * selection, current row and scroll by name.
 */
#include "window/list_controls.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include "basics/windows_path.h"
#include "databank/text.h"
#include "engine_link/guarding.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "window/display_text.h"
#include "window/local_names.h"

namespace window {

namespace {

// Where an entry keeps its bytes: the text it was added with or, in the directory tree, the full
// path it stands for.
constexpr int BytesRole = Qt::UserRole;
// Marks the directory tree's subdirectories of the current directory: the entries that may be
// selected as folders to act on.
constexpr int SubdirectoryRole = Qt::UserRole + 1;

// An invalid QVariant, as a missing entry gives, yields the empty text.
std::string bytesIn(const QVariant& data)
{
    return data.toByteArray().toStdString();
}

// Where the two Qt lists under PickList differ.

void insert(QListWidget& list, int index, const std::string& text)
{
    // The user sees shownText; the bytes go under BytesRole so that entry() and text() give them
    // back unchanged.
    auto* item = new QListWidgetItem(shownText(text));
    item->setData(BytesRole, QByteArray::fromStdString(text));
    list.insertItem(index, item);
}

void insert(QComboBox& box, int index, const std::string& text)
{
    // QComboBox keeps the user data under Qt::UserRole, the same role as BytesRole, so bytesAt and
    // pickedBytes read it back.
    box.insertItem(index, shownText(text), QByteArray::fromStdString(text));
}

QVariant bytesAt(const QListWidget& list, int index)
{
    // An index with no item gives an invalid QVariant, so entry() of a missing row is empty.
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
    // The label is lower case ('C' gives "c:"), while the item data keeps the letter itself, which
    // findData matches on.
    return QChar(std::tolower(static_cast<unsigned char>(drive))) + QStringLiteral(":");
}

std::vector<std::string> shownOnly(std::vector<std::string> names)
{
    // Taken by value so that the caller's vector is moved in and filtered in place.
    std::erase_if(names, [](const std::string& name) { return !shownLocally(name); });
    return names;
}

bool isArrowKey(int key)
{
    // The keys that move a closed drop-down's current entry; DropDownList takes them without
    // letting a pick through.
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
           key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QTreeWidgetItem* treeEntry(const QString& text, const std::string& path, QStyle::StandardPixmap picture)
{
    auto* item = new QTreeWidgetItem({text});
    item->setIcon(0, QApplication::style()->standardIcon(picture));
    // Each tree entry holds the full path it stands for, so opening it sets that path rather than
    // its label.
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
    // Appending is inserting at count(), so one insert overload per list serves both addEntry and
    // insertEntry.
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
    // Neither setCurrentRow nor setCurrentIndex raises activated, which DropDownList ties clicked
    // to, so raiseClicked raises it here.
    setPicked(*this, index);
    raiseClicked();
}

// The members are defined only in this file, so these two lists are the only ones PickList can be
// used with.
template class PickList<QListWidget>;
template class PickList<QComboBox>;

// Every entry is one line of text. Telling the view so spares it measuring every entry again each
// time it lays the list out: the poll tick lets the window catch up after each entry it adds, and
// with all entries measured each time a listing of 10,000 entries took minutes to show.
ListBox::ListBox(QWidget* parent) : PickList(parent)
{
    setUniformItemSizes(true);
    // Ctrl and Shift clicks select several entries; mousePressEvent keeps such clicks from
    // picking.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ListBox::addEntries(const std::vector<std::string>& texts)
{
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        labels.append(shownText(text));
    // first is the row the new entries start at: with 3 entries present and 2 added, they fill
    // rows 3 and 4.
    const int first = count();
    // addItems takes only labels, so the bytes are set afterwards, row by row from first.
    addItems(labels);
    // The view shows only the display text, so it need not hear of the bytes; told of each entry's
    // change it would lay the whole list out again to find where that entry stands.
    const QSignalBlocker quiet(model());
    for (std::size_t i = 0; i < texts.size(); ++i)
        item(first + static_cast<int>(i))->setData(BytesRole, QByteArray::fromStdString(texts[i]));
}

std::vector<std::string> ListBox::selectedEntries() const
{
    std::vector<std::string> selected;
    // Walks the rows in order, so the result follows the order shown.
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            selected.push_back(entry(row));
    }
    return selected;
}

// A click with Ctrl or Shift selects; only a plain one picks.
void ListBox::mousePressEvent(QMouseEvent* event)
{
    const bool selecting = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    const bool plain =
        event->button() == Qt::LeftButton && !selecting && itemAt(event->position().toPoint()) != nullptr;
    // selectionRestarted goes out before the base class changes the selection, so the other list
    // lets go of its selection first.
    if (plain)
        emit selectionRestarted();
    QListWidget::mousePressEvent(event);
    // clicked comes after the base class has moved the current row, so a handler reading text()
    // sees the entry clicked.
    if (plain)
        emit clicked();
}

// Enter picks the entry the keyboard is on, as a click on it does, unless several are selected.
void ListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter on a current row never reaches the base class; with several entries selected it does
    // nothing at all.
    if (isEnterKey(event->key()) && currentRow() >= 0) {
        if (selectedItems().size() <= 1) {
            setCurrentRow(currentRow());
            emit clicked();
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

DropDownList::DropDownList(QWidget* parent) : PickList(parent)
{
    setEditable(false);
    // activated comes from the user's choices, not from setCurrentIndex, so showNode and
    // addNodeByName raise no clicked() through it.
    connect(this, &QComboBox::activated, this, &DropDownList::clicked);
}

void DropDownList::keyPressEvent(QKeyEvent* event)
{
    // Enter with no move pending goes to the base class like any other key.
    if (isEnterKey(event->key()) && m_movedWithoutPick) {
        pickMovedTo();
        return;
    }
    if (!isArrowKey(event->key())) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const int before = currentIndex();
    {
        // The base class would raise activated, and so clicked(), for an arrow move; blocking this
        // widget's signals for the move holds that back, currentIndexChanged with it.
        const QSignalBlocker quiet(this);
        QComboBox::keyPressEvent(event);
    }
    // Only a move that changed the entry waits for a pick: Down on the last entry leaves nothing
    // pending.
    if (currentIndex() != before)
        m_movedWithoutPick = true;
}

void DropDownList::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Losing the keyboard with a move pending picks it, so an entry moved to is never left
    // unpicked.
    if (m_movedWithoutPick)
        pickMovedTo();
}

void DropDownList::pickMovedTo()
{
    // Cleared before emitting, so a clicked() handler that moves the keyboard away does not pick a
    // second time through focusOutEvent.
    m_movedWithoutPick = false;
    if (currentIndex() >= 0)
        emit clicked();
}

void DropDownList::showNode(const std::string& node)
{
    // Showing a node drops any pending move, so a later Enter or loss of the keyboard does not
    // pick the entry moved to before.
    m_movedWithoutPick = false;
    const std::string wanted = databank::trimBlanks(node);
    int found = -1;
    // The first match wins; both " Alpha " and "ALPHA" match a wanted "alpha".
    for (int index = 0; index < count() && found < 0; ++index) {
        if (databank::equalsIgnoringCase(databank::trimBlanks(bytesIn(itemData(index, BytesRole))), wanted))
            found = index;
    }
    // found stays -1 when nothing matches, which leaves the box showing no entry.
    setCurrentIndex(found);
}

int DropDownList::addNodeByName(const std::string& node)
{
    const std::vector<std::string> entries = entriesOf(*this);
    // upper_bound expects the entries already in readsBefore order and puts node after its equals:
    // with "a" and "c" present, "b" lands at index 1.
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
    // Read before clear() empties the current data.
    const char selected = drive();
    // Keeps clear() and the refill from raising currentIndexChanged for the states in between.
    const QSignalBlocker quiet(this);
    clear();
    for (char letter : m_drives.drives())
        addItem(driveText(letter), QChar(letter));
    // A drive no longer in the map makes findData give -1, so nothing is selected.
    setCurrentIndex(selected != 0 ? findData(QChar(selected)) : -1);
}

char DriveListBox::drive() const
{
    const QVariant letter = currentData();
    return letter.isValid() ? static_cast<char>(letter.toChar().toLatin1()) : char(0);
}

void DriveListBox::setDrive(char drive)
{
    // Upper-cased before the lookup, so "d" and "D" find the same entry, provided the item data
    // holds upper-case letters.
    const int index = findData(QChar(std::toupper(static_cast<unsigned char>(drive))));
    if (index < 0)
        throw platform::Failure(platform::FailureKind::NotFound,
                                std::string("No such drive: ") + drive + ":");
    setCurrentIndex(index);
}

template <typename QtView, typename Entry>
DirectoryList<QtView, Entry>::DirectoryList(platform::DriveMap& drives, platform::FileSystem& files,
                                            QWidget* parent)
    : QtView(parent), m_drives(drives), m_files(files)
{
}

template <typename QtView, typename Entry>
void DirectoryList<QtView, Entry>::setPath(const std::string& directory)
{
    const std::string full = m_drives.absolute(directory);
    if (!m_files.isDirectory(full))
        throw platform::Failure(platform::FailureKind::NotFound, "No such directory: " + directory);
    // Read before m_path changes, so a read that throws leaves path() and the list as they were.
    std::vector<Entry> names = namesIn(full);
    const bool changed = full != m_path;
    m_path = full;
    // Setting the directory already shown counts as reading it again, keeping pick and scroll as
    // refresh() does.
    fill(full, std::move(names), !changed);
    // Comes after fill, so listeners see the new entries.
    if (changed)
        directoryChanged();
}

template <typename QtView, typename Entry> void DirectoryList<QtView, Entry>::refresh()
{
    // Nothing is read before a first setPath.
    if (!m_path.empty())
        fill(m_path, namesIn(m_path), true);
}

template class DirectoryList<QTreeWidget, std::string>;
template class DirectoryList<FileTable, platform::DirectoryEntry>;

DirListBox::DirListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : DirectoryList(drives, files, parent)
{
    // The tree is always fully expanded by fill, so the header, root decoration and user expansion
    // are turned off.
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // Every entry stays open: a tree arrow would offer to close what cannot be closed.
    setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Enter with several folders selected opens none of them.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The path comes from BytesRole, the full path the entry stands for.
        if (selectedItems().size() <= 1)
            engine_link::guarded([&] { setPath(bytesIn(item->data(0, BytesRole))); });
    });
}

void DirListBox::openCurrent()
{
    // Emitted by hand so that the constructor's connection handles it, including its rule for
    // several selected entries.
    if (currentItem() != nullptr)
        emit itemActivated(currentItem(), 0);
}

std::vector<std::string> DirListBox::selectedFolders() const
{
    std::vector<std::string> folders;
    // The iterator takes a non-const tree, hence the const_cast; it only reads.
    for (QTreeWidgetItemIterator entry(const_cast<DirListBox*>(this), QTreeWidgetItemIterator::Selected);
         *entry; ++entry) {
        // Entries on the way down to the current directory carry no SubdirectoryRole and are left
        // out.
        if ((*entry)->data(0, SubdirectoryRole).toBool())
            folders.push_back(bytesIn((*entry)->data(0, BytesRole)));
    }
    return folders;
}

void DirListBox::clearFolderSelection()
{
    for (QTreeWidgetItemIterator entry(this, QTreeWidgetItemIterator::Selected); *entry; ++entry) {
        if ((*entry)->data(0, SubdirectoryRole).toBool())
            (*entry)->setSelected(false);
    }
}

void DirListBox::mousePressEvent(QMouseEvent* event)
{
    // Unlike ListBox, no clicked(): a single click only selects, and opening waits for
    // itemActivated.
    if (event->button() == Qt::LeftButton &&
        (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0 &&
        itemAt(event->position().toPoint()) != nullptr)
        emit selectionRestarted();
    QTreeWidget::mousePressEvent(event);
}

std::vector<std::string> DirListBox::namesIn(const std::string& directory)
{
    return shownOnly(fileSystem().listDirectories(directory));
}

void DirListBox::fill(const std::string& directory, std::vector<std::string> subdirectories, bool again)
{
    // The pick is kept, by path, only on a reading again; a new directory starts with its own
    // entry picked.
    const QTreeWidgetItem* before = again ? currentItem() : nullptr;
    const std::optional<std::string> picked =
        before != nullptr ? std::optional(bytesIn(before->data(0, BytesRole))) : std::nullopt;
    // Read before clear(), which resets the scroll bar.
    const int scrolled = verticalScrollBar()->value();
    clear();
    const basics::WindowsPath full(directory);
    // Built from the drive root down: "C:\a\b" gives "C:\", then "a", then "b", each the child of
    // the one before.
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
    // Starts at the current directory, so when the picked subdirectory is gone the current
    // directory is picked.
    QTreeWidgetItem* keep = current;
    for (const std::string& name : subdirectories) {
        QTreeWidgetItem* child = treeEntry(shownText(name), (full / name).text(), QStyle::SP_DirClosedIcon);
        child->setData(0, SubdirectoryRole, true);
        current->addChild(child);
        // Comparing with an empty optional is false, so on a first listing no subdirectory
        // matches.
        if (bytesIn(child->data(0, BytesRole)) == picked)
            keep = child;
    }
    expandAll();
    setCurrentItem(keep);
    if (again)
        verticalScrollBar()->setValue(scrolled);
}

FileListBox::FileListBox(platform::DriveMap& drives, platform::FileSystem& files, QWidget* parent)
    : DirectoryList(drives, files, parent)
{
}

std::string FileListBox::fileName() const
{
    const QModelIndex current = currentIndex();
    // The current index can stay on a row after it is unselected (by Ctrl+click), so the row must
    // also be selected.
    return current.isValid() && selectionModel()->isRowSelected(current.row()) ? text() : std::string();
}

std::vector<platform::DirectoryEntry> FileListBox::namesIn(const std::string& directory)
{
    std::vector<platform::DirectoryEntry> entries = fileSystem().listEntries(directory);
    std::erase_if(entries, [](const platform::DirectoryEntry& entry) {
        return entry.isDirectory || !shownLocally(entry.name);
    });
    return entries;
}

// A reading again raises no pick: the window takes a pick for a click, which puts the file's path
// into the name box over whatever the user typed there. What was selected stays selected where its
// entries are still there.
void FileListBox::fill(const std::string&, std::vector<platform::DirectoryEntry> entries, bool again)
{
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Case-blind by display text, so "b" falls between "A" and "C".
        return displayText(a.name).compare(displayText(b.name), Qt::CaseInsensitive) < 0;
    });
    // Everything to restore is read before clear(): the current name, the selected names, the name
    // at the top of the view and the scroll value.
    const std::optional<std::string> current =
        again && currentIndex().isValid() ? std::optional(text()) : std::nullopt;
    std::unordered_set<std::string> selected;
    if (again) {
        for (SourceEntry& entry : selectedEntries())
            selected.insert(std::move(entry.name));
    }
    // indexAt(0, 0) is the row at the top of the viewport.
    const QModelIndex topIndex = again ? indexAt(QPoint(0, 0)) : QModelIndex();
    const std::optional<std::string> top =
        topIndex.isValid() ? std::optional(entry(topIndex.row())) : std::nullopt;
    const int scrolled = verticalScrollBar()->value();

    std::vector<FileRow> rows;
    rows.reserve(entries.size());
    for (platform::DirectoryEntry& found : entries)
        rows.push_back(
            {std::move(found.name), false, found.length, platform::localDateTime(found.modifiedSeconds)});

    // Both blockers last to the end of the function, so neither the refill nor the restored
    // selection raises a pick.
    const QSignalBlocker quiet(this);
    const QSignalBlocker quietSelection(selectionModel());
    clear();
    addEntries(std::move(rows));
    // Runs before the rows are looked up, so restored rows are found by name wherever the sort
    // puts them.
    sortAgain();
    if (!again)
        return;
    QItemSelection keep;
    int currentAgain = -1;
    int topAgain = -1;
    for (int row = 0; row < count(); ++row) {
        const std::string name = entry(row);
        if (selected.contains(name))
            keep.select(model()->index(row, 0), model()->index(row, FileColumnCount - 1));
        if (name == current)
            currentAgain = row;
        if (name == top)
            topAgain = row;
    }
    if (currentAgain >= 0)
        selectionModel()->setCurrentIndex(model()->index(currentAgain, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    // Scrolling to the former top entry keeps the same names in view even when rows were added
    // above it; the old scroll value serves when that entry is gone.
    if (topAgain >= 0)
        scrollTo(model()->index(topAgain, 0), QAbstractItemView::PositionAtTop);
    else
        verticalScrollBar()->setValue(scrolled);
}

} // namespace window

/*
 * Shows the entries of a FileTableModel as a flat, row-selecting list whose header sorts on click.
 * Additions go to the model unsorted, and setOrder sorts the model and then copies the model's
 * order to the header. Mouse and key handlers raise selectionRestarted before Qt changes the
 * selection when neither Ctrl nor Shift is held, and raise clicked after it. Entries are always
 * read back through BytesRole as the bytes they were added with, never as their shown text. Free
 * helpers count a selection in words, compare that count with the name box, and toggle the
 * keyboard's entry.
 */
#include "window/file_table.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "platform/failure.h"
#include "window/controls.h"

namespace window {

namespace {

// The name as the bytes it was added with, taken through BytesRole rather than from the display
// text the model makes from them.
std::string bytesOf(const QModelIndex& index)
{
    return index.data(FileTableModel::BytesRole).toByteArray().toStdString();
}

} // namespace

// Every entry is one line: a view told so lays out 100,000 entries without measuring each.
FileTable::FileTable(QWidget* parent) : QTreeView(parent), m_model(new FileTableModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    // Column -1 draws no indicator, which matches the model's starting order of -1, the order of
    // arrival.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    // Name takes whatever width is left over; resizeEvent sets the widths of Size and Modified.
    columns->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    columns->setMinimumSectionSize(24);
    connect(columns, &QHeaderView::sectionClicked, this, &FileTable::onHeaderClick);
}

void FileTable::addEntries(std::vector<FileRow> entries)
{
    m_model->append(std::move(entries));
}

void FileTable::addEntries(const std::vector<std::string>& names)
{
    std::vector<FileRow> entries;
    entries.reserve(names.size());
    // A name alone is a file with no size and no time, so its Size and Modified cells stay empty.
    for (const std::string& name : names)
        entries.push_back({name, false, std::nullopt, std::nullopt});
    m_model->append(std::move(entries));
}

void FileTable::setOrder(const FileOrder& order)
{
    m_model->sort(order.column, order.direction);
    // The model turns a column outside the three into -1, so the header is set from the model's
    // order and not from the argument: an order for column 7 shows no indicator.
    header()->setSortIndicator(m_model->order().column, m_model->order().direction);
}

// A second click on the column sorted by turns the order round.
void FileTable::onHeaderClick(int column)
{
    const FileOrder now = m_model->order();
    // Traced: with Name ascending, a click on Name gives Name descending, and a further click
    // gives ascending again; a click on Size gives Size ascending whatever the order was before.
    const bool again = now.column == column && now.direction == Qt::AscendingOrder;
    setOrder({column, again ? Qt::DescendingOrder : Qt::AscendingOrder});
    // Sorting moves rows, so the view scrolls to keep the current entry on screen.
    scrollTo(currentIndex());
    emit orderChosen(m_model->order());
}

std::string FileTable::entry(int row) const
{
    return bytesOf(m_model->index(row, NameColumn));
}

std::string FileTable::text() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? bytesOf(current.siblingAtColumn(NameColumn)) : std::string();
}

SourceEntries FileTable::selectedEntries() const
{
    QModelIndexList rows = selectionModel()->selectedRows(NameColumn);
    // Sorting the selected rows by row number gives the order shown, because the model's row
    // numbers are its shown rows.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    SourceEntries selected;
    selected.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& row : rows)
        selected.push_back({bytesOf(row), row.data(FileTableModel::FolderRole).toBool()});
    return selected;
}

void FileTable::pick(int row)
{
    if (row < 0 || row >= count())
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "No entry " + std::to_string(row) + " to pick");
    // The view's selection command for ExtendedSelection clears the selection and selects this
    // row, so it becomes the only one selected.
    setCurrentIndex(m_model->index(row, NameColumn));
    emit clicked();
}

void FileTable::openCurrent()
{
    if (!currentIndex().isValid())
        return;
    // With several selected, the selection stays as it is.
    if (selectionModel()->selectedRows().size() <= 1) {
        emit selectionRestarted();
        // Setting the current index again applies that same command, which shrinks the selection
        // to the current entry alone.
        setCurrentIndex(currentIndex());
    }
    emit clicked();
}

// The name says most of an entry: in a narrow list Size and Modified give way to it, down to a few
// characters each, and in a wide one stop at what their texts need.
void FileTable::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    const int width = viewport()->width();
    // Traced: a 300-pixel viewport gives Size 60 and Modified 75; at 1000 pixels they stop at 80
    // and 150; at 60 pixels both rise to the minimum of 24.
    header()->resizeSection(SizeColumn, std::clamp(width / 5, 24, 80));
    header()->resizeSection(ModifiedColumn, std::clamp(width / 4, 24, 150));
}

void FileTable::mousePressEvent(QMouseEvent* event)
{
    // This is worked out before the base handler runs. A press on empty space, or with another
    // button, neither restarts the selection nor raises clicked.
    const bool onEntry = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    if (onEntry && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0)
        emit selectionRestarted();
    QTreeView::mousePressEvent(event);
    if (onEntry)
        emit clicked();
}

void FileTable::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        openCurrent();
        return;
    }
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // A key that leaves the current entry where it was, or leaves no current entry, raises
    // nothing.
    if (currentIndex() == before || !currentIndex().isValid())
        return;
    if ((event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0)
        emit selectionRestarted();
    emit clicked();
}

std::string selectionText(const SourceEntries& selected)
{
    const auto folders = std::count_if(selected.begin(), selected.end(),
                                       [](const SourceEntry& entry) { return entry.folder; });
    const auto files = static_cast<std::ptrdiff_t>(selected.size()) - folders;
    const auto counted = [](std::ptrdiff_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    // Traced: 3 files and 2 folders give "3 files, 2 folders", one folder alone gives "1 folder",
    // and an empty selection gives "0 files".
    if (folders == 0)
        return counted(files, "file", "files");
    if (files == 0)
        return counted(folders, "folder", "folders");
    return counted(files, "file", "files") + ", " + counted(folders, "folder", "folders");
}

std::vector<std::string> entriesOf(const FileTable& list)
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        entries.push_back(list.entry(row));
    return entries;
}

std::optional<SourceEntries> countedIn(const TextBox& nameBox, SourceEntries selected)
{
    // One entry or none always gives nullopt. With more, the box must hold exactly the count text,
    // such as "2 files".
    if (selected.size() < 2 || nameBox.bytes() != selectionText(selected))
        return std::nullopt;
    return selected;
}

void toggleCurrentEntry(QAbstractItemView& list)
{
    const QModelIndex current = list.currentIndex();
    if (!current.isValid() || list.selectionModel() == nullptr)
        return;
    // Toggle with Rows flips the whole row of the current entry and leaves every other row as it
    // was.
    list.selectionModel()->select(current, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    const QModelIndex next = list.model()->index(current.row() + 1, 0, current.parent());
    if (next.isValid())
        list.selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
}

void FileTable::setDragData(DragData made)
{
    m_dragData = std::move(made);
    // An empty DragData switches dragging off, so startDrag only runs while a maker is set.
    setDragEnabled(static_cast<bool>(m_dragData));
}

} // namespace window

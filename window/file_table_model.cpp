/*
 * Keeps a file list's entries in m_rows in the order they arrived and shows them through m_shown,
 * a vector of places into m_rows. Every row number the view passes in is translated through
 * m_shown. append adds rows and their places at the end in one insertion. sort rebuilds m_shown
 * from one key per row: a collation key made on demand for names, the size, or a packed time
 * stamp. It then moves the view's persistent indexes to the new rows of their entries. data
 * formats sizes and times only when asked, and gives the raw bytes and the folder flag through its
 * own roles.
 */
#include "window/file_table_model.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>

#include "window/display_text.h"

namespace window {

namespace {

QDateTime qtDateTime(const basics::DateTime& time)
{
    return {QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second)};
}

} // namespace

std::int64_t sortableStamp(const basics::DateTime& time)
{
    // Each later field takes two decimal digits after the year: month 7, day 4 at 9:05:30 gives
    // the year followed by 0704090530.
    std::int64_t stamp = time.year;
    for (const int part : {time.month, time.day, time.hour, time.minute, time.second})
        stamp = stamp * 100 + part;
    return stamp;
}

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FileColumnCount;
}

// Sizes and times are written only for the rows on screen, in the locale as it is then.
QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // index.row() is a shown row; shownRow maps it through m_shown to the stored row.
    const Row& row = shownRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return row.shown;
        case SizeColumn:
            // Folders, and files whose size is unknown, get an empty cell.
            if (row.entry.folder || !row.entry.size)
                return {};
            // One decimal in steps of 1024, so 1536 bytes shows as 1.5 with a kilo prefix.
            return QLocale().formattedDataSize(static_cast<qint64>(*row.entry.size), 1,
                                               QLocale::DataSizeTraditionalFormat);
        case ModifiedColumn:
            return row.entry.modified
                       ? QLocale().toString(qtDateTime(*row.entry.modified), QLocale::ShortFormat)
                       : QVariant();
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case BytesRole:
        return QByteArray::fromStdString(row.entry.bytes);
    case FolderRole:
        return row.entry.folder;
    default:
        return {};
    }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    // The empty area below the rows gets no flags at all.
    return index.isValid() ? QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case ModifiedColumn:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}

void FileTableModel::append(std::vector<FileRow> rows)
{
    if (rows.empty())
        return;
    const auto first = static_cast<int>(m_rows.size());
    // New rows go at the end: with 10 rows and 3 new ones, rows 10 to 12 are announced. This works
    // because m_shown and m_rows are always the same size.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    m_shown.reserve(m_shown.size() + rows.size());
    for (FileRow& entry : rows) {
        Row row;
        row.shown = shownText(entry.bytes);
        // -1 for a missing time sorts before every real stamp when ascending.
        row.stamp = entry.modified ? sortableStamp(*entry.modified) : -1;
        row.entry = std::move(entry);
        // The new row's place goes at the end of m_shown whatever the order, so it shows last
        // until the next sort.
        m_shown.push_back(static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void FileTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown.clear();
    endResetModel();
}

void FileTableModel::makeNameKeys()
{
    // Each row gets its key once, and only when sorting by name; rows appended later get theirs at
    // the next name sort.
    const QCollator& collator = nameCollator();
    for (Row& row : m_rows) {
        if (!row.nameKey)
            row.nameKey = collator.sortKey(row.shown);
    }
}

namespace {

int compareKeys(std::uint64_t a, std::uint64_t b)
{
    // Gives -1, 0 or 1 by comparison, where a subtraction could overflow for large sizes.
    return (a > b) - (a < b);
}

int compareKeys(std::int64_t a, std::int64_t b)
{
    return (a > b) - (a < b);
}

int compareKeys(const QCollatorSortKey& a, const QCollatorSortKey& b)
{
    return a.compare(b);
}

// The places of the rows sorted by a key each: folders first, then by the key either way, rows
// alike in it in the order they came. The keys sit beside the places so that the sort touches
// nothing else.
template <typename Key, typename Rows, typename KeyOf>
std::vector<int> placesByKey(const Rows& rows, bool down, KeyOf keyOf)
{
    struct Keyed
    {
        Key key;
        int place;
        bool folder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (std::size_t place = 0; place < rows.size(); ++place)
        keyed.push_back({keyOf(rows[place]), static_cast<int>(place), rows[place].entry.folder});
    std::stable_sort(keyed.begin(), keyed.end(), [down](const Keyed& a, const Keyed& b) {
        // Folders come before files in both directions; only the comparison of keys turns round
        // for descending.
        if (a.folder != b.folder)
            return a.folder;
        const int order = compareKeys(a.key, b.key);
        // The stable sort keeps rows with equal keys in arrival order, which is m_rows' order, not
        // the order shown before.
        return down ? order > 0 : order < 0;
    });
    std::vector<int> places;
    places.reserve(keyed.size());
    for (const Keyed& one : keyed)
        places.push_back(one.place);
    return places;
}

} // namespace

std::vector<int> FileTableModel::sortedPlaces() const
{
    const bool down = m_order.direction == Qt::DescendingOrder;
    switch (m_order.column) {
    case NameColumn:
        // The key is always present here, because sort makes the name keys before a sort by Name.
        return placesByKey<QCollatorSortKey>(m_rows, down, [](const Row& row) { return *row.nameKey; });
    case SizeColumn:
        return placesByKey<std::uint64_t>(m_rows, down,
                                          [](const Row& row) { return row.entry.size.value_or(0); });
    case ModifiedColumn:
        return placesByKey<std::int64_t>(m_rows, down, [](const Row& row) { return row.stamp; });
    default: {
        std::vector<int> places(m_rows.size());
        for (std::size_t place = 0; place < places.size(); ++place)
            places[place] = static_cast<int>(place);
        // No column: arrival order with the folders moved ahead, both groups keeping their order.
        std::stable_partition(places.begin(), places.end(), [this](int place) {
            return m_rows[static_cast<std::size_t>(place)].entry.folder;
        });
        return places;
    }
    }
}

// A stable sort: entries alike in the column keep the order they came in, whichever way.
void FileTableModel::sort(int column, Qt::SortOrder direction)
{
    // A column outside the three becomes -1, the order of arrival.
    m_order = {column >= 0 && column < FileColumnCount ? column : -1, direction};
    if (m_order.column == NameColumn)
        makeNameKeys();

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each held index's place is recorded before m_shown changes, because afterwards its row
    // number points at another entry.
    const QModelIndexList held = persistentIndexList();
    std::vector<int> heldPlaces;
    heldPlaces.reserve(static_cast<std::size_t>(held.size()));
    for (const QModelIndex& index : held)
        heldPlaces.push_back(m_shown[static_cast<std::size_t>(index.row())]);

    m_shown = sortedPlaces();

    if (!held.isEmpty()) {
        std::vector<int> rowOfPlace(m_shown.size(), -1);
        // Inverse map from place to new row: m_shown [2,0,1] gives rowOfPlace [1,2,0].
        for (std::size_t row = 0; row < m_shown.size(); ++row)
            rowOfPlace[static_cast<std::size_t>(m_shown[row])] = static_cast<int>(row);
        QModelIndexList moved;
        moved.reserve(held.size());
        for (qsizetype i = 0; i < held.size(); ++i)
            moved.append(index(rowOfPlace[static_cast<std::size_t>(heldPlaces[static_cast<std::size_t>(i)])],
                               held[i].column()));
        // The selection and the current entry move with their entries instead of staying on the
        // same row numbers.
        changePersistentIndexList(held, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace window

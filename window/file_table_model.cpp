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
    std::int64_t stamp = time.year;
    for (const int part : {time.month, time.day, time.hour, time.minute, time.second})
        stamp = stamp * 100 + part;
    return stamp;
}

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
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
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return row.shown;
        case SizeColumn:
            if (row.entry.folder || !row.entry.size)
                return {};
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
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (FileRow& entry : rows) {
        Row row;
        row.shown = shownText(entry.bytes);
        row.stamp = entry.modified ? sortableStamp(*entry.modified) : -1;
        row.arrival = m_arrived++;
        row.entry = std::move(entry);
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void FileTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_arrived = 0;
    endResetModel();
}

void FileTableModel::makeNameKeys()
{
    const QCollator& collator = nameCollator();
    for (Row& row : m_rows) {
        if (!row.nameKey)
            row.nameKey = collator.sortKey(row.shown);
    }
}

// A stable sort: entries alike in the column keep the order they came in, whichever way.
void FileTableModel::sort(int column, Qt::SortOrder direction)
{
    m_order = {column >= 0 && column < FileColumnCount ? column : -1, direction};
    const bool down = m_order.column >= 0 && direction == Qt::DescendingOrder;
    if (m_order.column == NameColumn)
        makeNameKeys();
    const auto before = [&](const Row& a, const Row& b) {
        if (a.entry.folder != b.entry.folder)
            return a.entry.folder;
        const Row& first = down ? b : a;
        const Row& second = down ? a : b;
        switch (m_order.column) {
        case NameColumn:
            return first.nameKey->compare(*second.nameKey) < 0;
        case SizeColumn:
            return first.entry.size.value_or(0) < second.entry.size.value_or(0);
        case ModifiedColumn:
            return first.stamp < second.stamp;
        default:
            return a.arrival < b.arrival;
        }
    };

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList held = persistentIndexList();
    std::vector<std::size_t> heldArrivals;
    heldArrivals.reserve(static_cast<std::size_t>(held.size()));
    for (const QModelIndex& index : held)
        heldArrivals.push_back(m_rows[static_cast<std::size_t>(index.row())].arrival);

    std::stable_sort(m_rows.begin(), m_rows.end(), before);

    if (!held.isEmpty()) {
        std::vector<int> rowOfArrival(m_arrived, -1);
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            rowOfArrival[m_rows[row].arrival] = static_cast<int>(row);
        QModelIndexList moved;
        moved.reserve(held.size());
        for (qsizetype i = 0; i < held.size(); ++i)
            moved.append(index(rowOfArrival[heldArrivals[static_cast<std::size_t>(i)]], held[i].column()));
        changePersistentIndexList(held, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace window

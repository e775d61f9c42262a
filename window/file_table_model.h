#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QCollatorSortKey>

#include "basics/date_time.h"

namespace window {

// One entry of a file list as it came: its name's bytes (text in the system's code page), whether it
// is a folder, and its size and time where the source gives them.
struct FileRow
{
    std::string bytes;
    bool folder = false;
    std::optional<std::uint64_t> size;
    std::optional<basics::DateTime> modified;
};

// The columns of a file list.
enum FileColumn : int { NameColumn = 0, SizeColumn = 1, ModifiedColumn = 2, FileColumnCount = 3 };

// The order a file list shows its entries in: by a column, either way, or as they came (no column).
struct FileOrder
{
    int column = -1; // a FileColumn; -1: the order on arrival
    Qt::SortOrder direction = Qt::AscendingOrder;

    friend bool operator==(const FileOrder&, const FileOrder&) = default;
};

// The entries of a file list with the columns Name, Size and Modified. Entries are added in the
// order they come and sorted once after a fill (sort), never while one goes on: sorting as each
// batch came would move every row the view shows again and again. Folders stay before files either
// way; names sort as a person reads them, through a collation key made once per entry.
class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    // An entry's bytes (QByteArray) and whether it is a folder (bool), in every column.
    static constexpr int BytesRole = Qt::UserRole;
    static constexpr int FolderRole = Qt::UserRole + 1;

    explicit FileTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Every entry may be dragged: without it a view starts no drag from the mouse.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the rows in the order asked for (column -1: as they came) and keeps that order for
    // sortAgain(). Indexes held by the view (selection, current entry) follow their rows.
    void sort(int column, Qt::SortOrder direction = Qt::AscendingOrder) override;

    // Appends rows after the last one, in one insertion, as they came; they stay there until the
    // next sort.
    void append(std::vector<FileRow> rows);
    void clear();
    // Sorts the rows again in the order last asked for: after a fill.
    void sortAgain() { sort(m_order.column, m_order.direction); }
    const FileOrder& order() const { return m_order; }
    const FileRow& row(int index) const { return shownRow(index).entry; }

  private:
    struct Row
    {
        FileRow entry;
        QString shown;           // the name as the list shows it
        std::int64_t stamp = -1; // its time as one number that sorts as the time does; -1 none
        std::optional<QCollatorSortKey> nameKey;
    };
    const Row& shownRow(int index) const
    {
        return m_rows[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(index)])];
    }
    // Makes the collation keys of the rows that have none yet.
    void makeNameKeys();
    // The places of the rows in the order asked for, the rows staying where they are.
    std::vector<int> sortedPlaces() const;

    // The rows stay where they came, in the order they came; a sort only reorders m_shown, which
    // holds their places in the order the list shows them: moving whole rows costs more than the
    // comparisons.
    std::vector<Row> m_rows;
    std::vector<int> m_shown;
    FileOrder m_order;
};

// A time as one number that sorts as the time does: YYYYMMDDhhmmss.
std::int64_t sortableStamp(const basics::DateTime& time);

} // namespace window

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "protocol/compare_rows.h"

namespace window {

// The columns of the compare window: each side's name, size and time, the action between them.
enum CompareColumn : int {
    LeftNameColumn = 0,
    LeftSizeColumn,
    LeftTimeColumn,
    ActionColumn,
    RightNameColumn,
    RightSizeColumn,
    RightTimeColumn,
    CompareColumnCount
};

// The kinds of rows the window's filters show or hide: "Differs" holds newer either way and sizes or
// contents that differ.
enum class RowFilter { OnlyLeft, OnlyRight, Differs, OneHour, Identical, Clash };
inline constexpr std::size_t RowFilterCount = 6;
RowFilter filterOf(protocol::CompareKind kind);

// What the checked rows on show carry out, per action.
struct ActionTally
{
    std::size_t copyRight = 0, copyLeft = 0, deletions = 0;
    std::uint64_t copyRightBytes = 0, copyLeftBytes = 0;
};
// "3 to copy right, 1.2 MB · 1 to copy left, 4 KB · 2 to delete"; "Nothing to do" when all are zero.
std::string tallyText(const ActionTally& tally);

// "Copy right", "Copy left", "Delete right", "Delete left", "Nothing".
const char* actionText(protocol::CompareAction action);

// The actions that make sense for a row: Nothing, a copy from a side that has the entry, a
// deletion on a side that has it.
std::vector<protocol::CompareAction> actionsFor(const protocol::CompareRow& row);

// The rows of a folder compare, flat in path order, each name indented by its depth. Filled once, in
// one reset, however many rows; the filters pick the rows through a list of indexes, rebuilt in one
// pass, and a row picked brings the folders above it along, so that it stands under them; a folded
// folder hides the rows picked beneath it.
// Each row has an action and a check: a checked row's action is carried out.
class CompareModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    // The row's kind name (protocol::compareKindName) in every column.
    static constexpr int KindRole = Qt::UserRole;
    // The row's action (protocol::CompareAction, as int) in every column.
    static constexpr int ActionRole = Qt::UserRole + 1;

    explicit CompareModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the rows of a compare; each gets the default action of the direction, checked when it
    // does something.
    void setRows(std::vector<protocol::CompareRow> rows);
    // Sets every row's action to the direction's default, checked when it does something.
    void setDirection(protocol::SyncDirection direction);
    protocol::SyncDirection direction() const { return m_direction; }
    // Which kinds are on show.
    void setFilter(RowFilter filter, bool shown);
    bool filterShown(RowFilter filter) const { return m_filters[static_cast<std::size_t>(filter)]; }

    const protocol::CompareRow& row(int shownRow) const { return m_rows[stored(shownRow)].row; }
    protocol::CompareAction action(int shownRow) const { return m_rows[stored(shownRow)].action; }
    bool checked(int shownRow) const { return m_rows[stored(shownRow)].checked; }
    // Gives the row on show another action, checked when it does something; one that makes no sense
    // for the row (actionsFor) is passed over.
    void setAction(int shownRow, protocol::CompareAction action);
    void setChecked(int shownRow, bool checked);
    // A folder's row on show folds away the rows beneath it, or shows them again. Folded rows stay
    // chosen as they were: folding only hides them. Nothing for a row that is no folder.
    void toggleFolder(int shownRow);
    bool folded(int shownRow) const { return m_rows[stored(shownRow)].folded; }

    // The checked rows on show that do something, in path order, with their actions.
    std::vector<std::pair<protocol::CompareAction, const protocol::CompareRow*>> chosen() const;
    ActionTally tally() const;

  signals:
    // An action or a check changed.
    void choicesChanged();

  private:
    struct Entry
    {
        protocol::CompareRow row;
        protocol::CompareAction action = protocol::CompareAction::Nothing;
        bool checked = false;
        bool folded = false; // a folder whose rows beneath are not on show
        int depth = 0;       // how many folders above it
        QString name;        // the last component, as shown
    };
    std::size_t stored(int shownRow) const { return m_shown[static_cast<std::size_t>(shownRow)]; }
    void pickShown();
    void rowChanged(int shownRow);

    std::vector<Entry> m_rows;
    std::vector<std::size_t> m_picked; // indexes into m_rows the filters pick, in path order
    std::vector<std::size_t> m_shown;  // those of them no folded folder hides
    bool m_filters[RowFilterCount] = {true, true, true, false, false, true};
    protocol::SyncDirection m_direction = protocol::SyncDirection::LeftToRight;
};

} // namespace window

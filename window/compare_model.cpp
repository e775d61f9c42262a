/*
 * Backs the folder compare table. It stores every compare row with its chosen action, check and
 * fold state, and maps the rows on screen to stored rows through two index lists. setRows and
 * setDirection give each row the direction's default action; setFilter and toggleFolder rebuild
 * the index lists in pickShown inside a model reset, so a shown row number is only valid until the
 * next rebuild. Edits through setData, setAction and setChecked change the stored entry and emit
 * choicesChanged; chosen and tally then read the result. The free helpers turn kinds and actions
 * into display text and summarise the chosen work.
 */
#include "window/compare_model.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>

#include "engine_link/transfers.h"
#include "window/display_text.h"

namespace window {

using protocol::CompareAction;
using protocol::CompareKind;

namespace {

// What the action column says of a row that does nothing: how its sides stand.
const char* kindMark(CompareKind kind)
{
    // Only the three kinds listed get their own mark; every other kind shares the default mark.
    switch (kind) {
    case CompareKind::Identical:
        return "=";
    case CompareKind::OneHour:
        return "= 1 hour";
    case CompareKind::Clash:
        return "Clash";
    default:
        return "\xE2\x89\xA0";
    }
}

// Used as the tool tip of every cell in the row.
const char* kindText(CompareKind kind)
{
    switch (kind) {
    case CompareKind::OnlyLeft:
        return "Only on the left";
    case CompareKind::OnlyRight:
        return "Only on the right";
    case CompareKind::Identical:
        return "Identical";
    case CompareKind::NewerLeft:
        return "Newer on the left";
    case CompareKind::NewerRight:
        return "Newer on the right";
    case CompareKind::OneHour:
        return "Differs by one hour: a daylight saving shift, not a change";
    case CompareKind::SizeDiffers:
        return "Same time, the sizes differ";
    case CompareKind::ContentDiffers:
        return "Same size and time, the contents differ";
    case CompareKind::Clash:
        return "Clash: a file and a folder, or names that differ only in letter case";
    }
    return "";
}

// Counts backslashes: "a\b\c.txt" has depth 2, so its name is indented by 8 spaces.
int depthOf(const std::string& path)
{
    return static_cast<int>(std::count(path.begin(), path.end(), '\\'));
}

// Takes the text after the last backslash, or the whole path when there is none: "a\b\c.txt" gives
// "c.txt".
QString nameOf(const std::string& path)
{
    const auto slash = path.rfind('\\');
    return displayText(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Whether folder holds path, letter case aside, as the rows pair names.
bool holds(const std::string& folder, const std::string& path)
{
    // Requires a backslash right after the folder's length, so folder "a" holds "A\b" (letter case
    // ignored) but not "ab\c", whose character at index 1 is 'b'. A path equal to the folder is
    // not held.
    if (path.size() <= folder.size() || path[folder.size()] != '\\')
        return false;
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(folder.size()))
               .compare(QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())),
                        Qt::CaseInsensitive) == 0;
}

} // namespace

// Used for the action column and for the entries of the compare window's context menu.
const char* actionText(CompareAction action)
{
    switch (action) {
    case CompareAction::Nothing:
        return "Nothing";
    case CompareAction::CopyRight:
        return "Copy right";
    case CompareAction::CopyLeft:
        return "Copy left";
    case CompareAction::DeleteRight:
        return "Delete right";
    case CompareAction::DeleteLeft:
        return "Delete left";
    }
    return "";
}

// The four kinds that mean a real difference map to Differs, so one check box shows or hides them
// all.
RowFilter filterOf(CompareKind kind)
{
    switch (kind) {
    case CompareKind::OnlyLeft:
        return RowFilter::OnlyLeft;
    case CompareKind::OnlyRight:
        return RowFilter::OnlyRight;
    case CompareKind::Identical:
        return RowFilter::Identical;
    case CompareKind::OneHour:
        return RowFilter::OneHour;
    case CompareKind::Clash:
        return RowFilter::Clash;
    case CompareKind::NewerLeft:
    case CompareKind::NewerRight:
    case CompareKind::SizeDiffers:
    case CompareKind::ContentDiffers:
        return RowFilter::Differs;
    }
    return RowFilter::Differs;
}

std::string tallyText(const ActionTally& tally)
{
    std::string text;
    // Puts the separator only between parts, never before the first one.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " \xC2\xB7 ") + part; };
    if (tally.copyRight > 0)
        add(std::to_string(tally.copyRight) + " to copy right, " +
            engine_link::bytesText(tally.copyRightBytes));
    if (tally.copyLeft > 0)
        add(std::to_string(tally.copyLeft) + " to copy left, " + engine_link::bytesText(tally.copyLeftBytes));
    if (tally.deletions > 0)
        add(std::to_string(tally.deletions) + " to delete");
    return text.empty() ? "Nothing to do" : text;
}

// Nothing always comes first. A copy is offered from each side that has the entry and a deletion
// on each side that has it, so a row present only on the left offers Nothing, Copy right and
// Delete left.
std::vector<CompareAction> actionsFor(const protocol::CompareRow& row)
{
    std::vector<CompareAction> actions{CompareAction::Nothing};
    if (row.left.present)
        actions.push_back(CompareAction::CopyRight);
    if (row.right.present)
        actions.push_back(CompareAction::CopyLeft);
    if (row.right.present)
        actions.push_back(CompareAction::DeleteRight);
    if (row.left.present)
        actions.push_back(CompareAction::DeleteLeft);
    return actions;
}

CompareModel::CompareModel(QObject* parent) : QAbstractTableModel(parent) {}

int CompareModel::rowCount(const QModelIndex& parent) const
{
    // Counts only the rows on show (m_shown), not every stored row.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CompareModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CompareColumnCount;
}

// Sizes and times are written only for the rows on screen, in the locale as it is then.
QVariant CompareModel::data(const QModelIndex& index, int role) const
{
    // The view's row number is a position in m_shown; stored() turns it into an index into m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = m_rows[stored(index.row())];
    const protocol::CompareRow& row = entry.row;
    const int column = index.column();
    // Columns before ActionColumn read the left side; the action column and the columns after it
    // read the right side.
    const bool leftColumn = column < ActionColumn;
    const protocol::CompareSide& side = leftColumn ? row.left : row.right;
    switch (role) {
    case Qt::DisplayRole:
        // A row left at Nothing shows the kind mark instead, so an untouched row still tells how
        // its two sides stand.
        if (column == ActionColumn)
            return QString::fromUtf8(entry.action == CompareAction::Nothing ? kindMark(row.kind)
                                                                            : actionText(entry.action));
        // When a side lacks the entry, its three cells stay empty.
        if (!side.present)
            return {};
        switch (column) {
        case LeftNameColumn:
        case RightNameColumn:
            // Four spaces per depth level, a trailing backslash for folders, and a marker when
            // folded: a folded folder "sub" at depth 1 shows as four spaces, then "sub\", then the
            // marker.
            return QString(entry.depth * 4, QLatin1Char(' ')) + entry.name +
                   (side.directory ? QStringLiteral("\\") : QString()) +
                   (entry.folded ? QStringLiteral(" …") : QString());
        case LeftSizeColumn:
        case RightSizeColumn:
            if (side.directory)
                return {};
            return QLocale().formattedDataSize(static_cast<qint64>(side.size), 1,
                                               QLocale::DataSizeTraditionalFormat);
        default:
            // The default case covers both time columns; the side's time is read as seconds since
            // the epoch.
            return QLocale().toString(QDateTime::fromSecsSinceEpoch(side.time), QLocale::ShortFormat);
        }
    case Qt::CheckStateRole:
        if (column != ActionColumn)
            return {};
        return entry.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        return QString::fromUtf8(kindText(row.kind));
    case Qt::TextAlignmentRole:
        if (column == LeftSizeColumn || column == RightSizeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (column == ActionColumn)
            return Qt::AlignCenter;
        return {};
    case KindRole:
        return QString::fromLatin1(protocol::compareKindName(row.kind));
    case ActionRole:
        return static_cast<int>(entry.action);
    default:
        return {};
    }
}

// Only the action cell accepts edits. An ActionRole value still returns true when setAction passes
// over an action the row does not allow.
bool CompareModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() != ActionColumn)
        return false;
    if (role == Qt::CheckStateRole) {
        setChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == ActionRole) {
        setAction(index.row(), static_cast<CompareAction>(value.toInt()));
        return true;
    }
    return false;
}

// The action cell is checkable; no cell is made editable.
Qt::ItemFlags CompareModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ActionColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CompareModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow the order of CompareColumn.
    static const char* const titles[CompareColumnCount] = {"Left name",  "Size", "Modified", "Action",
                                                           "Right name", "Size", "Modified"};
    return section >= 0 && section < CompareColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

// Depth and name are taken from the path before the row is moved into the entry. The fold flags
// start cleared, while the filters carry over from before.
void CompareModel::setRows(std::vector<protocol::CompareRow> rows)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (protocol::CompareRow& row : rows) {
        Entry entry;
        entry.depth = depthOf(row.path);
        entry.name = nameOf(row.path);
        entry.row = std::move(row);
        m_rows.push_back(std::move(entry));
    }
    // A second pass sets the direction's defaults; a row is checked exactly when its default
    // action does something.
    for (Entry& entry : m_rows) {
        entry.action = protocol::defaultCompareAction(entry.row.kind, m_direction);
        entry.checked = entry.action != CompareAction::Nothing;
    }
    pickShown();
    endResetModel();
    emit choicesChanged();
}

void CompareModel::setDirection(protocol::SyncDirection direction)
{
    // Overwrites every action and check, including choices set by hand. Fold flags, filters and
    // m_shown stay as they are, so a data change across all shown rows is enough and no reset is
    // needed.
    m_direction = direction;
    for (Entry& entry : m_rows) {
        entry.action = protocol::defaultCompareAction(entry.row.kind, direction);
        entry.checked = entry.action != CompareAction::Nothing;
    }
    if (!m_shown.empty())
        emit dataChanged(createIndex(0, 0), createIndex(rowCount() - 1, CompareColumnCount - 1));
    emit choicesChanged();
}

void CompareModel::setFilter(RowFilter filter, bool shown)
{
    // Returns early when the filter is already in that state, so no reset or signal is sent.
    if (filterShown(filter) == shown)
        return;
    m_filters[static_cast<std::size_t>(filter)] = shown;
    beginResetModel();
    pickShown();
    endResetModel();
    emit choicesChanged();
}

// One pass in path order: the folders above the row at hand wait on a stack, and join the rows on
// show, before it, once a row beneath them is shown.
void CompareModel::pickShown()
{
    m_picked.clear();
    m_shown.clear();
    struct Above
    {
        std::size_t index;
        bool picked;
    };
    std::vector<Above> above;
    for (std::size_t n = 0; n < m_rows.size(); ++n) {
        const protocol::CompareRow& row = m_rows[n].row;
        // Rows are in path order, so a folder's contents follow it directly. Once a row is not
        // inside the folder on top of the stack, that folder's range has ended and it is popped.
        while (!above.empty() && !holds(m_rows[above.back().index].row.path, row.path))
            above.pop_back();
        const bool picked = filterShown(filterOf(row.kind));
        if (picked) {
            // Folders above the row that are not yet picked are added before it. For example, with
            // Only left on and Identical off, a left-only "a\b.txt" brings in folder row "a" even
            // though "a" is Identical.
            for (Above& folder : above) {
                if (!folder.picked) {
                    m_picked.push_back(folder.index);
                    folder.picked = true;
                }
            }
            m_picked.push_back(n);
        }
        // Folders are pushed whether picked or not, so a row picked later can still bring them in.
        if (row.left.directory || row.right.directory)
            above.push_back({n, picked});
    }
    // A folder that is on show, folded or not, stands; what lies beneath a folded one does not.
    std::vector<std::size_t> folds;
    for (const std::size_t n : m_picked) {
        const std::string& path = m_rows[n].row.path;
        // The same stack walk over the picked rows: rows inside a shown folded folder are skipped
        // until a path falls outside it. The folded folder itself is shown before it is pushed.
        while (!folds.empty() && !holds(m_rows[folds.back()].row.path, path))
            folds.pop_back();
        if (!folds.empty())
            continue;
        m_shown.push_back(n);
        if (m_rows[n].folded)
            folds.push_back(n);
    }
}

void CompareModel::toggleFolder(int shownRow)
{
    Entry& entry = m_rows[stored(shownRow)];
    if (!entry.row.left.directory && !entry.row.right.directory)
        return;
    // Sends no choicesChanged: chosen reads m_picked, which folding does not change, so the tally
    // stays the same.
    entry.folded = !entry.folded;
    beginResetModel();
    pickShown();
    endResetModel();
}

void CompareModel::rowChanged(int shownRow)
{
    // Repaints one shown row across every column and lets the tally update.
    emit dataChanged(createIndex(shownRow, 0), createIndex(shownRow, CompareColumnCount - 1));
    emit choicesChanged();
}

void CompareModel::setAction(int shownRow, CompareAction action)
{
    Entry& entry = m_rows[stored(shownRow)];
    const std::vector<CompareAction> allowed = actionsFor(entry.row);
    // An action missing from actionsFor, such as Copy right on a row with no left side, leaves the
    // row untouched.
    if (std::find(allowed.begin(), allowed.end(), action) == allowed.end())
        return;
    entry.action = action;
    entry.checked = action != CompareAction::Nothing;
    rowChanged(shownRow);
}

void CompareModel::setChecked(int shownRow, bool checked)
{
    // Changes the check only. A checked row whose action is Nothing still adds nothing to chosen
    // or tally.
    m_rows[stored(shownRow)].checked = checked;
    rowChanged(shownRow);
}

std::vector<std::pair<CompareAction, const protocol::CompareRow*>> CompareModel::chosen() const
{
    std::vector<std::pair<CompareAction, const protocol::CompareRow*>> rows;
    // Walks m_picked, so rows hidden by a fold still count but rows removed by the filters do not.
    // The returned pointers point into m_rows and are only valid until the next setRows.
    for (const std::size_t n : m_picked) {
        const Entry& entry = m_rows[n];
        if (entry.checked && entry.action != CompareAction::Nothing)
            rows.emplace_back(entry.action, &entry.row);
    }
    return rows;
}

ActionTally CompareModel::tally() const
{
    ActionTally tally;
    // Copy right adds the left side's size and copy left adds the right side's size, because the
    // source side's size is what gets copied. Deletions are only counted.
    for (const auto& [action, row] : chosen()) {
        switch (action) {
        case CompareAction::CopyRight:
            ++tally.copyRight;
            tally.copyRightBytes += row->left.size;
            break;
        case CompareAction::CopyLeft:
            ++tally.copyLeft;
            tally.copyLeftBytes += row->right.size;
            break;
        case CompareAction::DeleteRight:
        case CompareAction::DeleteLeft:
            ++tally.deletions;
            break;
        case CompareAction::Nothing:
            break;
        }
    }
    return tally;
}

} // namespace window

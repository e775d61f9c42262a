/*
 * Keeps the table's rows in step with each reading of the request states, while telling views only
 * what changed. show() orders the transfers and drops repeated ids, then runs three passes in a
 * fixed order. removeGone() deletes rows whose id left, reorder() sorts the rest into the new
 * order in one layout change, and insertNewAndUpdate() walks both lists together, inserting new
 * runs and reporting changed runs. Each pass needs the one before it: reorder() needs every shown
 * id in places, and the merge needs the shown rows already in the new rows' relative order.
 */
#include "window/transfers_model.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

#include "engine_link/transfers.h"
#include "window/display_text.h"

namespace window {

namespace {

// The transfers of a reading in the order the rows show them, each request once.
std::vector<protocol::RequestState> inShowingOrder(protocol::RequestStates states)
{
    // Sorted by reference, so that each request moves once.
    std::vector<protocol::RequestState*> order;
    order.reserve(states.requests.size());
    for (protocol::RequestState& request : states.requests) {
        if (engine_link::isTransfer(request))
            order.push_back(&request);
    }
    // Cancellable requests come before the rest; lower ids first among cancellable ones, higher
    // ids first among the others. For 3 done, 5 live, 7 done and 2 live, the order is 2, 5, 7, 3.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        const bool aLive = engine_link::isCancellable(*a);
        const bool bLive = engine_link::isCancellable(*b);
        if (aLive != bLive)
            return aLive;
        return aLive ? a->id < b->id : a->id > b->id;
    });
    std::vector<protocol::RequestState> rows;
    rows.reserve(order.size());
    // states is taken by value, so its requests are moved out rather than copied.
    for (protocol::RequestState* request : order)
        rows.push_back(std::move(*request));
    return rows;
}

// The text of a cell, as the engine's bytes.
std::string cellText(const protocol::RequestState& request, int column)
{
    const bool running = request.phase == protocol::RequestPhase::Running;
    switch (column) {
    case TransfersModel::ActionColumn:
        return request.action;
    case TransfersModel::SourceColumn:
        return engine_link::locationText(request.fromNode, request.fromPath);
    case TransfersModel::TargetColumn:
        return engine_link::locationText(request.toNode, request.toPath);
    case TransfersModel::SpeedColumn:
        return running ? engine_link::speedText(request.bytesPerSecond) : "";
    case TransfersModel::TimeLeftColumn:
        return running
                   ? engine_link::timeLeftText(request.bytesDone, request.bytesTotal, request.bytesPerSecond)
                   : "";
    case TransfersModel::OutcomeColumn:
        return engine_link::outcomeText(request);
    default:
        return "";
    }
}

} // namespace

TransfersModel::TransfersModel(QObject* parent) : QAbstractTableModel(parent) {}

void TransfersModel::show(protocol::RequestStates states)
{
    std::vector<protocol::RequestState> rows = inShowingOrder(std::move(states));
    // Each request's place among the new rows; a request read twice shows once.
    Places places;
    places.reserve(rows.size());
    std::size_t kept = 0;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        // The first row with an id wins; later ones are skipped and the kept rows are packed
        // forward, so places maps each id to its final index. For ids 4, 9, 4, 6 the rows become
        // 4, 9, 6 at places 0, 1, 2.
        if (!places.emplace(rows[n].id, kept).second)
            continue;
        if (kept != n)
            rows[kept] = std::move(rows[n]);
        ++kept;
    }
    rows.resize(kept);
    removeGone(places);
    reorder(places);
    insertNewAndUpdate(rows);
}

void TransfersModel::removeGone(const Places& places)
{
    // From the bottom up, a run of gone rows at a time, so that the rows above keep their numbers.
    for (int last = static_cast<int>(m_rows.size()) - 1; last >= 0; --last) {
        if (places.contains(m_rows[static_cast<std::size_t>(last)].id))
            continue;
        // Extends the run upward over gone rows. After the erase, last is set to first, and the
        // loop's decrement moves to the row above the run. For rows A x y B with x and y gone, a
        // single removal of rows 1 to 2 happens.
        int first = last;
        while (first > 0 && !places.contains(m_rows[static_cast<std::size_t>(first - 1)].id))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
}

void TransfersModel::reorder(const Places& places)
{
    // places.at() throws for an id it lacks, so this pass must follow removeGone, which leaves
    // only rows whose ids are in places.
    const auto before = [&](const auto& a, const auto& b) { return places.at(a.id) < places.at(b.id); };
    if (std::is_sorted(m_rows.begin(), m_rows.end(), before))
        return;

    // Rows that change places (a transfer that ends moves among the finished ones) move in one step
    // whatever their number, the selection and the current row going with their requests.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes such as the selection and the current index are noted by request id
    // before the sort, then mapped to each id's new row.
    const QModelIndexList kept = persistentIndexList();
    std::vector<std::uint64_t> keptIds;
    keptIds.reserve(static_cast<std::size_t>(kept.size()));
    for (const QModelIndex& index : kept)
        keptIds.push_back(m_rows[static_cast<std::size_t>(index.row())].id);
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    std::unordered_map<std::uint64_t, int> rowNow;
    rowNow.reserve(m_rows.size());
    for (std::size_t n = 0; n < m_rows.size(); ++n)
        rowNow.emplace(m_rows[n].id, static_cast<int>(n));
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (qsizetype n = 0; n < kept.size(); ++n)
        moved.push_back(index(rowNow.at(keptIds[static_cast<std::size_t>(n)]), kept[n].column()));
    changePersistentIndexList(kept, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TransfersModel::insertNewAndUpdate(std::vector<protocol::RequestState>& rows)
{
    // The rows shown are now the new rows without the new requests, in the same order.
    std::optional<int> changedFrom;
    std::size_t shown = 0;
    // Merges the new rows into m_rows. Matching ids advance both lists, and a run of new rows
    // ahead of the next shown id is inserted as one block.
    for (std::size_t n = 0; n < rows.size();) {
        const int row = static_cast<int>(shown);
        if (shown < m_rows.size() && m_rows[shown].id == rows[n].id) {
            // Rows whose content changed in a row gather into one range from changedFrom; an
            // unchanged row or an insertion closes the range with one dataChanged.
            if (m_rows[shown] != rows[n]) {
                m_rows[shown] = std::move(rows[n]);
                if (!changedFrom)
                    changedFrom = row;
            } else {
                tellChanged(changedFrom, row - 1);
            }
            ++shown;
            ++n;
            continue;
        }
        tellChanged(changedFrom, row - 1);
        std::size_t end = n;
        // Runs until it meets the id of the next shown row, or to the end once every shown row is
        // matched. With shown ids 1, 5 and new ids 1, 2, 3, 5, ids 2 and 3 are inserted as rows 1
        // to 2.
        while (end < rows.size() && (shown == m_rows.size() || rows[end].id != m_rows[shown].id))
            ++end;
        beginInsertRows({}, row, row + static_cast<int>(end - n) - 1);
        m_rows.insert(m_rows.begin() + row,
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(n)),
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        shown += end - n;
        n = end;
    }
    // Closes a range that reaches the last row.
    tellChanged(changedFrom, static_cast<int>(shown) - 1);
}

void TransfersModel::tellChanged(std::optional<int>& first, int last)
{
    if (!first)
        return;
    // One signal spans every column of rows first to last.
    emit dataChanged(index(*first, 0), index(last, ColumnCount - 1));
    first.reset();
}

const protocol::RequestState* TransfersModel::request(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

std::optional<int> TransfersModel::rowOf(std::uint64_t id) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& row) { return row.id == id; });
    if (found == m_rows.end())
        return std::nullopt;
    return static_cast<int>(found - m_rows.begin());
}

int TransfersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TransfersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransfersModel::data(const QModelIndex& index, int role) const
{
    const protocol::RequestState* shown = request(index.row());
    if (!shown)
        return {};
    const int column = index.column();
    // PercentRole is answered for any column, before the column checks.
    if (role == PercentRole)
        return engine_link::percentDone(*shown);
    if (column == ProgressColumn)
        return role == Qt::DisplayRole ? QVariant(shownText(engine_link::progressText(*shown))) : QVariant();
    if (column == CancelColumn)
        return role == Qt::DisplayRole && engine_link::isCancellable(*shown)
                   ? QVariant(QStringLiteral("Cancel"))
                   : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const std::string text = cellText(*shown, column);
    if (role == Qt::DisplayRole)
        return shownText(text);
    // An empty cell gives no tool tip at all, rather than an empty one.
    return text.empty() ? QVariant() : QVariant(toolTipText(text));
}

QVariant TransfersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The last title is empty, so the Cancel column has no heading.
    static const char* const titles[ColumnCount] = {"Action", "Source",    "Target",  "Progress",
                                                    "Speed",  "Time left", "Outcome", ""};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(titles[section]);
}

} // namespace window

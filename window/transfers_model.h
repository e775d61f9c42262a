#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>

#include "protocol/request_states.h"

namespace window {

// The rows of the Transfers window: the engine's transfers (listings left out), running and waiting
// ones first, oldest first, then finished ones, newest first. A new reading of the states changes
// only what differs from the rows shown, each row known by its request's id: rows that went are
// removed, new ones inserted, rows whose order changed moved in one change of the layout, and rows
// whose content changed told as changed, so that a view keeps its selection and its place and
// repaints only those rows, however many there are.
class TransfersModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    enum Column {
        ActionColumn,
        SourceColumn,
        TargetColumn,
        ProgressColumn,
        SpeedColumn,
        TimeLeftColumn,
        OutcomeColumn,
        CancelColumn,
        ColumnCount
    };
    enum Role {
        // How far the transfer has got, 0 to 100 (the progress column's bar).
        PercentRole = Qt::UserRole,
    };

    explicit TransfersModel(QObject* parent);

    // Shows the transfers of a new reading of the states.
    void show(protocol::RequestStates states);
    // The request a row shows; nothing for a row that does not exist.
    const protocol::RequestState* request(int row) const;
    // The row that shows request id; nothing when none does.
    std::optional<int> rowOf(std::uint64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // Request ids by their place among the new rows.
    using Places = std::unordered_map<std::uint64_t, std::size_t>;

    void removeGone(const Places& places);
    void reorder(const Places& places);
    void insertNewAndUpdate(std::vector<protocol::RequestState>& rows);
    void tellChanged(std::optional<int>& first, int last);

    std::vector<protocol::RequestState> m_rows;
};

} // namespace window

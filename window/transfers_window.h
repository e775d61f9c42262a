#pragma once

#include <cstdint>
#include <map>
#include <set>

#include <QPointer>
#include <QWidget>

#include "engine_link/transfers.h"
#include "protocol/request_states.h"

class QTableView;
class QTimer;

namespace databank {
class Data;
}

namespace platform {
class Clock;
}

namespace window {

class Dialogs;
class LocalCopies;
class TransfersModel;

// The Transfers window, beside the main window and not modal: the engine's waiting, running and
// finished transfers with their source and target, progress, speed, time left and outcome, and a
// Cancel for each that waits or runs; beside them, each in a row of its own, the local pane's copies.
// It reads the engine's states on its own timer, shown or not, and opens by itself once a transfer
// has run for more than AutoOpenSeconds.
class TransfersWindow : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int PollIntervalMs = 250;
    static constexpr double AutoOpenSeconds = 1.0;
    // The rows that the columns fitted to their texts are measured on.
    static constexpr int FittedRows = 100;

    TransfersWindow(databank::Data& bank, platform::Clock& clock, Dialogs& dialogs, QWidget* parent);

    // Shows the window, brought to the front.
    void open();
    // Shows copies' rows beside the engine's transfers, and tells of their ends as of the engine's.
    void showLocalCopies(LocalCopies& copies);
    // The poll tick: reads the states when they changed, shows them, tells of the transfers that
    // finished, and opens the window for a transfer that has run long enough.
    void poll();

  signals:
    // A transfer finished (done, failed or cancelled) since the window first looked at the states.
    void transferFinished(const protocol::RequestState& request);

  private:
    // Shows the engine's last reading and the local copies.
    void showAll();
    void showStates(protocol::RequestStates states);
    void noteRunning(const protocol::RequestStates& states);
    void openForLongTransfers();
    void cancel(int row);

    engine_link::TransferLink m_link;
    engine_link::FinishWatch m_finishes;
    platform::Clock& m_clock;
    Dialogs& m_dialogs;
    protocol::RequestStates m_engineStates; // the last reading, which local copies' rows join
    QPointer<LocalCopies> m_localCopies;
    TransfersModel* m_model;
    QTableView* m_list;
    QTimer* m_timer;
    std::map<std::uint64_t, double> m_runningSince; // running ids, by when this window first saw them
    std::set<std::uint64_t> m_openedFor;            // ids the window has opened by itself for
};

} // namespace window

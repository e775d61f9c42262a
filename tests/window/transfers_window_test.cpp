#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "protocol/request_states.h"
#include "tests/support/transfer_states.h"
#include "tests/support/window_fixture.h"
#include "window/transfers_window.h"

// The Transfers window with as many transfers as an engine may keep and more: a change shows in its
// own row alone, and the user's selection and place in the list stay where they were.

namespace {

using protocol::RequestPhase;

// Columns of TransfersList.
constexpr int ProgressColumn = 3;
constexpr int TargetColumn = 2;
constexpr int OutcomeColumn = 6;
constexpr int CancelColumn = 7;
constexpr int ColumnCount = 8;

constexpr int Transfers = 10000;
// Requests 1 to 4 run, 5 to 10 wait; the others have finished.
constexpr std::uint64_t LastRunning = 4;
constexpr std::uint64_t LastLive = 10;

const std::string StatesFile = "C:\\MOX\\mox-engine.states";

// What the target column shows for request id: unique to each row.
std::string targetOf(std::uint64_t id)
{
    return "C:\\Documents\\file-" + std::to_string(id) + ".bin on Desk One";
}

class TransfersWindowTest : public windowtest::WindowTest
{
  protected:
    TransfersWindowTest()
    {
        writeCluster({"node-a"});
        write("MOX/Input/.keep", "");
        for (std::uint64_t id = 1; id <= Transfers; ++id) {
            const RequestPhase phase = id <= LastRunning ? RequestPhase::Running
                                       : id <= LastLive  ? RequestPhase::Waiting
                                       : id % 7 == 0     ? RequestPhase::Failed
                                                         : RequestPhase::Done;
            m_states.requests.push_back(testsupport::copyState(id, phase));
        }
        m_states.nextId = Transfers + 1;
    }

    void SetUp() override
    {
        publish();
        startWindow();
        m_transfers = m_window->findChild<window::TransfersWindow*>(QStringLiteral("TransfersWindow"));
        ASSERT_NE(m_transfers, nullptr);
        m_transfers->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_transfers));
        m_transfers->poll();
        ASSERT_EQ(rows(), Transfers);
    }

    void publish()
    {
        databank::Data engine{services()};
        protocol::writeStates(engine, StatesFile, m_states);
    }
    protocol::RequestState& request(std::uint64_t id) { return m_states.requests[id - 1]; }

    QTableView* list() const { return m_transfers->findChild<QTableView*>(QStringLiteral("TransfersList")); }
    QAbstractItemModel* model() const { return list()->model(); }
    int rows() const { return model()->rowCount(); }
    std::string text(int row, int column, int role = Qt::DisplayRole) const
    {
        return model()->data(model()->index(row, column), role).toString().toStdString();
    }
    int rowOf(std::uint64_t id) const
    {
        for (int row = 0; row < rows(); ++row) {
            if (text(row, TargetColumn) == targetOf(id))
                return row;
        }
        return -1;
    }

    protocol::RequestStates m_states;
    window::TransfersWindow* m_transfers = nullptr;
};

// Every signal of a change of the list's rows, counted from the moment it is made.
struct RowSignals
{
    explicit RowSignals(QAbstractItemModel* model)
        : dataChanged(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelAboutToBeReset),
          inserted(model, &QAbstractItemModel::rowsAboutToBeInserted),
          removed(model, &QAbstractItemModel::rowsAboutToBeRemoved),
          moved(model, &QAbstractItemModel::rowsAboutToBeMoved),
          layout(model, &QAbstractItemModel::layoutAboutToBeChanged)
    {
    }
    QSignalSpy dataChanged, reset, inserted, removed, moved, layout;
};

TEST_F(TransfersWindowTest, ProgressOfOneAmongTenThousandChangesThatRowAlone)
{
    const int row = rowOf(3);
    ASSERT_GE(row, 0);
    RowSignals spies(model());
    request(3).bytesDone = 500000;
    publish();
    m_transfers->poll();

    ASSERT_EQ(spies.dataChanged.count(), 1);
    const auto topLeft = spies.dataChanged[0][0].value<QModelIndex>();
    const auto bottomRight = spies.dataChanged[0][1].value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), row);
    EXPECT_EQ(bottomRight.row(), row);
    EXPECT_LE(topLeft.column(), ProgressColumn);
    EXPECT_GE(bottomRight.column(), ProgressColumn) << "the progress shown is part of the row";
    EXPECT_EQ(spies.reset.count() + spies.inserted.count() + spies.removed.count() + spies.moved.count() +
                  spies.layout.count(),
              0);

    // The same states once more change nothing.
    publish();
    m_transfers->poll();
    EXPECT_EQ(spies.dataChanged.count(), 1);
}

// Rows come, go and move while the user has picked one and scrolled half way down: the pick stays
// on its transfer, the list's top row stays the transfer it was, and every cell ends as a window
// opened afresh on the same states shows it.
TEST_F(TransfersWindowTest, SelectionAndPlaceSurviveRowsComingGoingAndFinishing)
{
    QCoreApplication::processEvents(); // the list laid out, as the user sees it
    list()->scrollTo(model()->index(5000, 0), QAbstractItemView::PositionAtTop);
    const int topRow = list()->rowAt(0);
    ASSERT_GT(topRow, 4000);
    const std::string topTarget = text(topRow, TargetColumn);
    const std::string pickedTarget = text(topRow + 3, TargetColumn);
    list()->selectRow(topRow + 3);
    list()->selectionModel()->setCurrentIndex(model()->index(topRow + 3, OutcomeColumn),
                                              QItemSelectionModel::NoUpdate);
    RowSignals spies(model());

    request(1).phase = RequestPhase::Done; // the first running one ends and moves down
    request(6).phase = RequestPhase::Cancelled;
    m_states.requests.erase(m_states.requests.begin() + LastLive);    // the oldest finished one goes
    for (std::uint64_t id = Transfers + 1; id <= Transfers + 3; ++id) // above the top row: one more
        m_states.requests.push_back(testsupport::copyState(id, RequestPhase::Waiting));
    m_states.nextId = Transfers + 4;
    publish();
    m_transfers->poll();

    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(rows(), Transfers + 2);
    EXPECT_EQ(text(list()->rowAt(0), TargetColumn), topTarget) << "the list stays where it was scrolled to";
    const QModelIndexList picked = list()->selectionModel()->selectedRows();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(text(picked[0].row(), TargetColumn), pickedTarget);
    EXPECT_EQ(text(list()->currentIndex().row(), TargetColumn), pickedTarget);
    EXPECT_EQ(list()->currentIndex().column(), OutcomeColumn);

    window::TransfersWindow fresh(m_data, m_clock, m_dialogs, nullptr);
    fresh.poll();
    const QAbstractItemModel* expected =
        fresh.findChild<QTableView*>(QStringLiteral("TransfersList"))->model();
    ASSERT_EQ(expected->rowCount(), rows());
    for (int row = 0; row < rows(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                const QModelIndex index = expected->index(row, column);
                ASSERT_EQ(text(row, column, role), expected->data(index, role).toString().toStdString())
                    << "row " << row << ", column " << column << ", role " << role;
            }
        }
    }
    EXPECT_EQ(text(rowOf(1), OutcomeColumn), "Done");
    EXPECT_EQ(text(rowOf(6), OutcomeColumn), "Cancelled");
    EXPECT_EQ(rowOf(LastLive + 1), -1);
    EXPECT_EQ(text(rowOf(Transfers + 3), OutcomeColumn), "Waiting");
}

// The Cancel in a waiting transfer's row, clicked or pressed with Space, asks the engine to stop it;
// a finished one has none.
TEST_F(TransfersWindowTest, TheCancelOfARowCancelsItsTransfer)
{
    const auto click = [&](std::uint64_t id) {
        const QModelIndex cell = model()->index(rowOf(id), CancelColumn);
        list()->scrollTo(cell);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(cell).center());
    };
    EXPECT_EQ(text(rowOf(LastLive + 1), CancelColumn), "");
    click(LastLive + 1);
    EXPECT_FALSE(exists("MOX/mox-engine.cancel"));

    EXPECT_EQ(text(rowOf(7), CancelColumn), "Cancel");
    click(7);
    ASSERT_TRUE(exists("MOX/mox-engine.cancel"));
    EXPECT_EQ(read("MOX/mox-engine.cancel"), "Cancel1=7\r\n");

    // From the keyboard: Space on the Cancel cell.
    list()->setFocus();
    list()->setCurrentIndex(model()->index(rowOf(8), CancelColumn));
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(read("MOX/mox-engine.cancel"), "Cancel1=7\r\nCancel2=8\r\n");
}

// A transfer that ends before the window's first poll, as a quick job refused at once, is still told
// as finished: the window takes the engine's states as they stand when it starts, not at its first look.
class TransfersWindowStartTest : public windowtest::WindowTest
{
};

TEST_F(TransfersWindowStartTest, ATransferEndingBeforeTheFirstPollIsToldAsFinished)
{
    writeCluster({"node-a"});
    write("MOX/Input/.keep", "");
    for (const bool statesAtStart : {false, true}) {
        SCOPED_TRACE(statesAtStart ? "states of earlier requests at start" : "no states at start");
        m_window.reset();
        protocol::RequestStates states;
        states.nextId = 1;
        if (statesAtStart) {
            states.requests.push_back(testsupport::copyState(1, RequestPhase::Done));
            states.nextId = 2;
            databank::Data engine{services()};
            protocol::writeStates(engine, StatesFile, states);
        } else if (exists("MOX/mox-engine.states")) {
            std::filesystem::remove(hostC("MOX/mox-engine.states"));
        }
        startWindow();
        auto* transfers = m_window->findChild<window::TransfersWindow*>(QStringLiteral("TransfersWindow"));
        ASSERT_NE(transfers, nullptr);
        std::vector<std::uint64_t> finished;
        QObject::connect(transfers, &window::TransfersWindow::transferFinished,
                         [&](const protocol::RequestState& request) { finished.push_back(request.id); });

        const std::uint64_t id = states.nextId++;
        states.requests.push_back(testsupport::copyState(id, RequestPhase::Failed));
        {
            databank::Data engine{services()};
            protocol::writeStates(engine, StatesFile, states);
        }
        transfers->poll();

        EXPECT_EQ(finished, std::vector<std::uint64_t>{id});
    }
}

} // namespace

#include <chrono>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "databank/data.h"
#include "protocol/request_states.h"
#include "tests/support/host_prefix.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/transfer_states.h"
#include "window/transfers_window.h"
#include "window_bench_support.h"

namespace {

constexpr int Columns = 8;

// Processor time (user and system) of the program: the machine is shared, and time spent waiting
// for the processor belongs to neither side.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A shown Transfers window over a prefix of its own, and the engine's states of N transfers: four
// run, six wait, the others have finished.
class TransfersBench
{
  public:
    explicit TransfersBench(int transfers)
    {
        write("FileLoc", "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                         "Temporary path=C:\\MOX\\Temp\r\n");
        write("MOX/Input/.keep", "");
        write("MOX/Temp/.keep", "");
        write("Prog/.keep", "");
        for (int n = 1; n <= transfers; ++n) {
            const protocol::RequestPhase phase = n <= 4    ? protocol::RequestPhase::Running
                                                 : n <= 10 ? protocol::RequestPhase::Waiting
                                                           : protocol::RequestPhase::Done;
            m_states.requests.push_back(testsupport::copyState(static_cast<std::uint64_t>(n), phase));
        }
        m_states.nextId = static_cast<std::uint64_t>(transfers) + 1;
        publish();
        m_window.open();
        m_window.poll();
        QCoreApplication::processEvents();
    }

    // The engine's next states: the third transfer got further, or (ending) it ended or started again.
    void change(bool ending)
    {
        protocol::RequestState& third = m_states.requests[2];
        if (ending) {
            third.phase = third.phase == protocol::RequestPhase::Running ? protocol::RequestPhase::Done
                                                                         : protocol::RequestPhase::Running;
        } else {
            third.bytesDone += 1000;
        }
        publish();
    }

    // The window's poll tick and the round of events that shows its outcome.
    void pollAndShow()
    {
        m_window.poll();
        QCoreApplication::processEvents();
    }

    int rows() const { return list()->model()->rowCount(); }
    const protocol::RequestStates& states() const { return m_states; }

  private:
    void publish()
    {
        databank::Data engine{m_host.services()};
        protocol::writeStates(engine, "C:\\MOX\\mox-engine.states", m_states);
    }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(m_host.prefix.driveC() + "/" + relative, bytes);
    }
    QAbstractItemView* list() const
    {
        return m_window.findChild<QAbstractItemView*>(QStringLiteral("TransfersList"));
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    windowbench::NoDialogs m_dialogs;
    protocol::RequestStates m_states;
    window::TransfersWindow m_window{m_data, m_host.clock, m_dialogs, nullptr};
};

// The comparison: a shown table widget filled once with the same rows' texts and tool tips, no
// widgets in its cells, laid out and painted.
class FilledTable
{
  public:
    FilledTable()
    {
        m_table.verticalHeader()->hide();
        m_table.setWordWrap(false);
        for (const int column : {0, 4, 5})
            m_table.horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        for (const int column : {1, 2, 6})
            m_table.horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
        m_table.resize(1100, 300);
        m_table.show();
    }

    void fill(const protocol::RequestStates& states)
    {
        m_table.setRowCount(0);
        m_table.setRowCount(static_cast<int>(states.requests.size()));
        int row = 0;
        for (const protocol::RequestState& request : states.requests) {
            const QString texts[] = {QString::fromStdString(request.action),
                                     QString::fromStdString(request.fromPath + " on " + request.fromNode),
                                     QString::fromStdString(request.toPath + " on " + request.toNode),
                                     QString(),
                                     QString(),
                                     QString(),
                                     QString::fromLatin1(protocol::phaseName(request.phase))};
            for (int column = 0; column < Columns - 1; ++column) {
                auto* item = new QTableWidgetItem(texts[column]);
                item->setToolTip(texts[column].toHtmlEscaped());
                m_table.setItem(row, column, item);
            }
            ++row;
        }
        QCoreApplication::processEvents();
    }

  private:
    QTableWidget m_table{0, Columns};
};

// One change of the engine's states among N transfers, from the poll tick that reads them to the
// window painted: the progress of one running transfer (ending = 0), or one that ends or starts
// again and so moves between the live and the finished rows (ending = 1). Right beside it in each
// iteration, one fill of a table widget with the same rows. Iteration time is the window's (wall);
// the counters give the fill's and the ratios, in wall and in processor time.
void BM_TransfersChange(benchmark::State& state)
{
    const int transfers = static_cast<int>(state.range(0));
    const bool ending = state.range(1) != 0;
    TransfersBench window(transfers);
    FilledTable table;
    double windowWall = 0;
    double windowCpu = 0;
    double fillWall = 0;
    double fillCpu = 0;
    for (auto _ : state) {
        window.change(ending);
        const double start = wallSeconds();
        const double cpuStart = cpuSeconds();
        window.pollAndShow();
        const double wall = wallSeconds() - start;
        windowCpu += cpuSeconds() - cpuStart;
        windowWall += wall;
        state.SetIterationTime(wall);
        if (window.rows() != transfers) {
            state.SkipWithError("the window does not show every transfer");
            break;
        }

        const double fillStart = wallSeconds();
        const double fillCpuStart = cpuSeconds();
        table.fill(window.states());
        fillCpu += cpuSeconds() - fillCpuStart;
        fillWall += wallSeconds() - fillStart;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["window_ms"] = windowWall / iterations * 1e3;
    state.counters["table_fill_ms"] = fillWall / iterations * 1e3;
    state.counters["window_per_fill"] = windowWall / fillWall;
    state.counters["window_cpu_ms"] = windowCpu / iterations * 1e3;
    state.counters["fill_cpu_ms"] = fillCpu / iterations * 1e3;
    state.counters["cpu_per_fill"] = windowCpu / fillCpu;
}
BENCHMARK(BM_TransfersChange)
    ->ArgNames({"rows", "ending"})
    ->ArgsProduct({{200, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}

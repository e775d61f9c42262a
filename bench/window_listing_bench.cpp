#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <QTimerEvent>

#include "basics/date_time_text.h"
#include "databank/data.h"
#include "protocol/return_databank.h"
#include "tests/support/host_prefix.h"
#include "tests/support/temp_prefix.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window_bench_support.h"

namespace {

// A shown window over a prefix of its own, with a return databank and no nodes (so no requests).
class ListingWindow
{
  public:
    ListingWindow()
    {
        write("FileLoc", "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                         "Temporary path=C:\\MOX\\Temp\r\n");
        write("MOX/Temp/.keep", "");
        write("Prog/.keep", "");
        m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
        m_window->load();
        m_window->show();
        m_timer = m_window->findChild<QTimer*>(QStringLiteral("RRefresh"));
        // The benchmark ticks the timer itself.
        m_timer->start(24 * 3600 * 1000);
    }

    // The engine's listing of entries files, marked new, written as the engine writes it: in place
    // of the listing before it, the databank's other lines (the window's "Old", say) kept.
    void writeListing(int entries)
    {
        protocol::ListingAnswer answer{"node-a", "C:\\many", {}};
        answer.entries.reserve(static_cast<std::size_t>(entries));
        for (int n = 1; n <= entries; ++n)
            answer.entries.push_back(
                {"entry-" + std::to_string(n) + ".log", false, 1234, "30.06.2024 23:59:59"});
        protocol::ReturnWriter(m_engineData, "C:\\MOX\\Return").writeListing(answer);
    }

    void tick()
    {
        QTimerEvent event(m_timer->timerId());
        QCoreApplication::sendEvent(m_timer, &event);
    }

    int shownFiles() const { return fileList()->count(); }

    void clearLists() const
    {
        fileList()->clear();
        directoryList()->clear();
    }

    // The least that showing the listing takes: one parse of the databank, its entries (the files
    // with their sizes and times) added to the lists in one batch each and put in order once, and
    // one round of the window's events (the lists laid out and painted).
    void showFloor()
    {
        const protocol::ListingVersion version = protocol::ReturnReader(m_data, "C:\\MOX\\Return").listing();
        std::vector<window::FileRow> files;
        std::vector<std::string> directories;
        for (std::size_t n = 1;; ++n) {
            std::string name = version.value(protocol::return_key::File, n);
            if (name.empty())
                break;
            const std::string kind = version.value(protocol::return_key::IsADir, n);
            if (kind == protocol::Yes) {
                directories.push_back(std::move(name));
                continue;
            }
            const std::string size = version.value(protocol::return_key::ByteSize, n);
            files.push_back({std::move(name), false, std::stoull(size),
                             basics::readDateTimeText(version.value(protocol::return_key::DateTimeStamp, n),
                                                      protocol::ListingStampForm)});
        }
        fileList()->addEntries(std::move(files));
        fileList()->sortAgain();
        directoryList()->addEntries(directories);
        QCoreApplication::processEvents();
    }

  private:
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(m_host.prefix.driveC() + "/" + relative, bytes);
    }

    window::FileTable* fileList() const
    {
        return m_window->findChild<window::FileTable*>(QStringLiteral("RFileList"));
    }
    window::ListBox* directoryList() const
    {
        return m_window->findChild<window::ListBox*>(QStringLiteral("RDirList"));
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    // The engine's own, as a program apart.
    databank::Data m_engineData{m_host.services()};
    windowbench::NoDialogs m_dialogs;
    std::unique_ptr<window::Window> m_window;
    QTimer* m_timer = nullptr;
};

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

// One poll tick that shows a new listing of N files, from the answer written to every entry shown:
// the databank reads, the program log's lines, the lists filled a batch at a time with the window's
// events handled between batches. Right beside it in each iteration, the floor (showFloor) on the
// same freshly written databank. Iteration time is the tick's wall time; the counters give the
// floor's and both ratios, in wall and in processor time.
void BM_ShowListing(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    ListingWindow window;
    double tickWall = 0;
    double tickCpu = 0;
    double floorWall = 0;
    double floorCpu = 0;
    for (auto _ : state) {
        window.writeListing(entries);
        const double wallStart = wallSeconds();
        const double cpuStart = cpuSeconds();
        window.tick();
        const double wall = wallSeconds() - wallStart;
        tickCpu += cpuSeconds() - cpuStart;
        tickWall += wall;
        state.SetIterationTime(wall);
        if (window.shownFiles() != entries) {
            state.SkipWithError("the listing was not shown whole");
            break;
        }

        // The engine publishes the floor's listing by moving a new file into the databank's
        // folder; the tick that the window's watch makes of it runs here, not inside the floor's
        // round of events. (The watch's word of the tick's own listing came while it filled the
        // lists: that tick paid for it.)
        window.writeListing(entries);
        windowbench::settle();
        window.clearLists();
        const double floorWallStart = wallSeconds();
        const double floorCpuStart = cpuSeconds();
        window.showFloor();
        floorCpu += cpuSeconds() - floorCpuStart;
        floorWall += wallSeconds() - floorWallStart;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorWall / iterations * 1e3;
    state.counters["ratio"] = tickWall / floorWall;
    state.counters["cpu_ms"] = tickCpu / iterations * 1e3;
    state.counters["floor_cpu_ms"] = floorCpu / iterations * 1e3;
    state.counters["cpu_ratio"] = tickCpu / floorCpu;
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ShowListing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}

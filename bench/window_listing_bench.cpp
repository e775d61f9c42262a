#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <QTimerEvent>

#include "databank/data.h"
#include "tests/support/host_prefix.h"
#include "tests/support/temp_prefix.h"
#include "window/dialogs.h"
#include "window/main_window.h"

namespace {

class NoDialogs : public window::Dialogs
{
  public:
    int show(const std::string&, int, const std::string&) override { return window::button::Ok; }
};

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

    // The engine's listing of entries files, marked new.
    void writeListing(int entries) const
    {
        std::string bytes = "CurrentDir=C:\\many\r\n";
        for (int n = 1; n <= entries; ++n) {
            const std::string number = std::to_string(n);
            bytes += "File" + number + "=entry-" + number + ".log\r\nIsADir" + number + "=No\r\nByteSize" +
                     number + "=1234\r\nDateTimeStamp" + number + "=30.06.2024 23:59:59\r\n";
        }
        write("MOX/Return", bytes + "File" + std::to_string(entries + 1) + "=\r\nNew=Yes\r\n");
    }

    void tick()
    {
        QTimerEvent event(m_timer->timerId());
        QCoreApplication::sendEvent(m_timer, &event);
    }

    int shownFiles() const { return m_window->findChild<QListWidget*>(QStringLiteral("RFileList"))->count(); }

  private:
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(m_host.prefix.driveC() + "/" + relative, bytes);
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    NoDialogs m_dialogs;
    std::unique_ptr<window::Window> m_window;
    QTimer* m_timer = nullptr;
};

// One poll tick that shows a new listing of N files: the databank reads, the program log lines,
// filling RFileList, and the window catching up after each entry, as it does on screen.
void BM_ShowListing(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    ListingWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.writeListing(entries);
        state.ResumeTiming();
        window.tick();
    }
    if (window.shownFiles() != entries)
        state.SkipWithError("the listing was not shown whole");
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ShowListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

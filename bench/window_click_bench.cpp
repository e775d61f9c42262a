#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "databank/data.h"
#include "tests/support/host_prefix.h"
#include "tests/support/temp_prefix.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window_bench_support.h"

namespace {

// A directory chain deep enough for every click of a run: each directory holds one entry, the next.
constexpr int Depth = 400;
constexpr int GiveUpMs = 60000;

// The real mox-engine as a child process and MOXDESK's window in this process, offscreen, on one
// prefix: node "node-a" has a drive C: whose directories form a chain C:\d\d\d..., each holding
// nothing but the next.
class ClickCluster
{
  public:
    ClickCluster()
    {
        // Node drives are host folders, reached through Z: as the engine reaches every host path.
        m_host.prefix.addDrive('Z', "/");
        write("FileLoc", "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                         "OLMK Settings=C:\\MOX\\Settings\r\nOLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                         "Temporary path=C:\\MOX\\Temp\r\n");
        write("MOX/Settings", "Describtion=Desk One\r\n");
        write("MOX/Nodes/node-a", "Drive C=" + nodeRoot() + "\r\n");
        std::filesystem::create_directories(hostC("MOX/Input"));
        std::filesystem::create_directories(hostC("MOX/Temp"));
        std::filesystem::create_directories(hostC("Prog"));
        std::string chain = nodeRoot();
        for (int level = 0; level <= Depth; ++level)
            chain += "/d";
        std::filesystem::create_directories(chain);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MOXDESK_PREFIX"), QString::fromStdString(m_host.prefix.prefix()));
        m_engine.setProcessEnvironment(environment);
        m_engine.setStandardOutputFile(QProcess::nullDevice());
        m_engine.setStandardErrorFile(QProcess::nullDevice());
        m_engine.start(QStringLiteral(MOX_ENGINE), {});
        if (!m_engine.waitForStarted(GiveUpMs))
            throw std::runtime_error("mox-engine did not start");

        m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
        m_window->load();
        m_window->show();
        m_directories = m_window->findChild<window::ListBox*>(QStringLiteral("RDirList"));
        m_shownDirectory = "C:";
        waitUntilShown();
    }

    ~ClickCluster()
    {
        m_window.reset();
        m_engine.terminate();
        m_engine.waitForFinished(GiveUpMs);
    }

    // Clicks the one directory on show and waits until the window shows its listing; gives the
    // milliseconds from the click to the listing shown.
    double clickAndWait()
    {
        m_shownDirectory += "\\d";
        QElapsedTimer clock;
        clock.start();
        m_directories->pick(0);
        waitUntilShown();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

  private:
    std::string nodeRoot() const { return m_host.prefix.root() + "/node-a"; }
    std::string hostC(const std::string& relative) const { return m_host.prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(hostC(relative), bytes);
    }

    bool shown() const
    {
        return m_window->state().CurrentRemoteDir == m_shownDirectory &&
               window::entriesOf(*m_directories) == std::vector<std::string>{"d"};
    }

    void waitUntilShown()
    {
        QElapsedTimer patience;
        patience.start();
        while (!shown()) {
            if (patience.elapsed() > GiveUpMs)
                throw std::runtime_error("the listing of " + m_shownDirectory + " was never shown; the engine's log:\n" +
                                         testsupport::TempPrefix::readFile(hostC("MOX/mox-engine.log")));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    windowbench::NoDialogs m_dialogs;
    QProcess m_engine;
    std::unique_ptr<window::Window> m_window;
    window::ListBox* m_directories = nullptr;
    std::string m_shownDirectory;
};

// From a click on a directory of one entry to its listing shown: the request written, the engine
// woken and answering, the window noticing the answer and filling its lists. Wall-clock time;
// the counters give the median and the spread over the clicks of the run.
void BM_ClickToListing(benchmark::State& state)
{
    ClickCluster cluster;
    std::vector<double> times;
    for (auto _ : state) {
        const double milliseconds = cluster.clickAndWait();
        state.SetIterationTime(milliseconds / 1000.0);
        times.push_back(milliseconds);
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double fraction) {
        return times[std::min(times.size() - 1,
                              static_cast<std::size_t>(fraction * static_cast<double>(times.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p10_ms"] = at(0.1);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_ClickToListing)->Iterations(Depth)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}

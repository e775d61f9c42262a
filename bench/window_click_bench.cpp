#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "tests/support/temp_prefix.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window_bench_support.h"

namespace {

// A directory chain deep enough for every click of a run: each directory holds one entry, the next.
constexpr int Depth = 400;

// A chain of directories in a host folder of its own, C:\d\d\d... of the node whose drive C: it
// is, each holding nothing but the next.
class Chain
{
  public:
    Chain()
    {
        std::string chain = driveC();
        for (int level = 0; level <= Depth; ++level)
            chain += "/d";
        std::filesystem::create_directories(chain);
    }

    std::string driveC() const { return m_folder.root() + "/node-a"; }

  private:
    testsupport::TempPrefix m_folder;
};

// The window and the engine over the chain, the window showing its top.
class ClickCluster
{
  public:
    ClickCluster()
    {
        m_directories = m_desk.window().findChild<window::ListBox*>(QStringLiteral("RDirList"));
        m_shownDirectory = "C:";
        waitUntilShown();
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
    void waitUntilShown()
    {
        m_desk.waitUntil(
            [this] {
                return m_desk.window().state().CurrentRemoteDir == m_shownDirectory &&
                       window::entriesOf(*m_directories) == std::vector<std::string>{"d"};
            },
            "the listing of " + m_shownDirectory);
    }

    Chain m_chain;
    windowbench::EngineDesk m_desk{MOX_ENGINE, m_chain.driveC()};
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

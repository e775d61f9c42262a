#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "run_quietly.h"
#include "tests/support/temp_prefix.h"
#include "window/controls.h"
#include "window/file_table.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window_bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The directories listed, made once per size for the whole program in one host folder, node-a's
// drive C:. Each size has two equal directories, C:\many-N-a and C:\many-N-b, of N empty files
// file-000001.dat and on: every request asks for the one not on show, so that each answer is a
// listing the window has not shown.
class ManyFiles
{
  public:
    static ManyFiles& folder()
    {
        static ManyFiles made;
        return made;
    }

    std::string driveC() const { return m_folder.root() + "/node-a"; }
    static std::string name(int files, int which)
    {
        return "many-" + std::to_string(files) + (which ? "-b" : "-a");
    }
    std::string hostPath(int files, int which) const { return driveC() + "/" + name(files, which); }

    void make(int files)
    {
        if (!m_made.insert(files).second)
            return;
        for (int which = 0; which < 2; ++which) {
            const std::string directory = hostPath(files, which);
            std::filesystem::create_directories(directory);
            for (int n = 1; n <= files; ++n) {
                std::string number = std::to_string(n);
                number.insert(0, number.size() < 6 ? 6 - number.size() : 0, '0');
                std::ofstream(directory + "/file-" + number + ".dat");
            }
        }
    }

  private:
    ManyFiles() { std::filesystem::create_directories(driveC()); }
    testsupport::TempPrefix m_folder;
    std::set<int> m_made;
};

// The engine and the window over the directories of one size, the window showing C:.
class RequestCluster
{
  public:
    explicit RequestCluster(int files) : m_files(files)
    {
        m_pathBox = m_desk.window().findChild<window::TextBox*>(QStringLiteral("RPath"));
        m_fileList = m_desk.window().findChild<window::FileTable*>(QStringLiteral("RFileList"));
        const auto* directories = m_desk.window().findChild<window::ListBox*>(QStringLiteral("RDirList"));
        m_desk.waitUntil(
            [&] {
                const std::vector<std::string> shown = window::entriesOf(*directories);
                return std::find(shown.begin(), shown.end(), ManyFiles::name(files, 0)) != shown.end();
            },
            "the listing of C:");
    }

    struct Shown
    {
        double firstEntryMs = 0;
        double wholeMs = 0;
    };

    // Types the directory into the path box and presses Enter, as the user asks for a listing, and
    // runs the window until its file list holds every file and the window has marked the listing
    // shown ("Old" = "Yes"), the tick over. The first entry is looked for whenever the window handles
    // its events, the tick's own rounds among them.
    Shown ask(int which)
    {
        const std::string directory = "C:\\" + ManyFiles::name(m_files, which);
        m_pathBox->setText(QString::fromStdString(directory));
        const auto onShow = [&] { return m_desk.window().state().CurrentRemoteDir == directory; };
        std::optional<Clock::time_point> first;
        std::optional<Clock::time_point> whole;
        const auto lookForFirst = [&] {
            if (!first && onShow() && m_fileList->count() > 0)
                first = Clock::now();
        };
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        QObject::connect(&look, &QTimer::timeout, lookForFirst);
        look.start(1);

        // Enter in the box that has the focus, as the user presses it.
        m_pathBox->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        const Clock::time_point start = Clock::now();
        QCoreApplication::sendEvent(m_pathBox, &enter);
        m_desk.waitUntil(
            [&] {
                // The time is taken before the flag is read, so that the bench's own reading of the
                // databank is not counted.
                const Clock::time_point now = Clock::now();
                lookForFirst();
                if (!onShow() || m_fileList->count() != m_files)
                    return false;
                if (m_desk.query(m_desk.window().state().ReturnFilePath, "Old") != "Yes")
                    return false;
                whole = now;
                return true;
            },
            "the listing of " + directory);
        return {millisecondsBetween(start, *first), millisecondsBetween(start, *whole)};
    }

  private:
    int m_files;
    windowbench::EngineDesk m_desk{MOX_ENGINE, ManyFiles::folder().driveC()};
    window::TextBox* m_pathBox = nullptr;
    window::FileTable* m_fileList = nullptr;
};

// From a directory of N files asked for in the path box to its listing shown whole in the Remote
// pane: the request written, the engine listing the directory and writing the return databank, the
// window's tick reading it and filling the lists. Right after it in each iteration, `ls -l` of the
// same host directory, from its start to its exit. Iteration time is the request's wall time; the
// counters give the means of both, the time to the first entry shown, and the ratios to `ls -l`.
void BM_RequestToShownBesideLsLong(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    ManyFiles::folder().make(files);
    RequestCluster cluster(files);
    double shown = 0;
    double firstEntry = 0;
    double lsLong = 0;
    int which = 0;
    for (auto _ : state) {
        const RequestCluster::Shown times = cluster.ask(which);
        state.SetIterationTime(times.wholeMs / 1000.0);
        shown += times.wholeMs;
        firstEntry += times.firstEntryMs;

        const Clock::time_point start = Clock::now();
        const int status = benchtools::runQuietly({"ls", "-l", ManyFiles::folder().hostPath(files, which)});
        lsLong += millisecondsBetween(start, Clock::now());
        if (status != 0) {
            state.SkipWithError("ls -l failed");
            break;
        }
        which = 1 - which;
        // What the window put off while ls -l ran (the look that its own closing writes to the
        // databank called for) is not the next request's.
        windowbench::settle();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["shown_ms"] = shown / iterations;
    state.counters["first_entry_ms"] = firstEntry / iterations;
    state.counters["ls_l_ms"] = lsLong / iterations;
    state.counters["ratio"] = shown / lsLong;
    state.counters["first_ratio"] = firstEntry / lsLong;
}
BENCHMARK(BM_RequestToShownBesideLsLong)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}

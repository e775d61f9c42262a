// The databank work of the Remote pane: a refresh of a listing (two Query calls per entry against
// the return databank), a poll tick on the unchanged return databank, and a flag written in place.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_prefix.h"

namespace {

const std::string ReturnDatabank = "C:\\ret.db";

// A return databank of entries as the engine writes them, about 100 bytes each.
std::string listing(int entries)
{
    std::string bytes = "MSGBOX=No\r\nOld=No\r\nNew=No\r\nCurrentDir=D:\\data\\projects\r\n";
    for (int n = 1; n <= entries; ++n) {
        const std::string number = std::to_string(n);
        bytes += "File" + number + "=report_" + number + ".txt\r\nIsADir" + number + "=No\r\nByteSize" +
                 number + "=" + std::to_string(1000 + n) + "\r\nDateTimeStamp" + number +
                 "=11.12.2004 22:24:05\r\n";
    }
    return bytes;
}

// One program's databank library over a prefix of its own, with the return databank written and
// old enough that its stamp is settled.
class Setting
{
  public:
    explicit Setting(int entries)
    {
        testsupport::TempPrefix::writeFile(m_prefix.driveC() + "/Prog/.keep", "");
        testsupport::TempPrefix::writeFile(m_prefix.driveC() + "/ret.db", listing(entries));
        m_data.ResolvePath("start");
        while (!m_host.timesSettled(m_host.stat(ReturnDatabank)))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix(), platform::HostPathLookups::instance()};
    platform::SystemClock m_hostClock;
    platform::HostFileSystem m_host{m_drives, m_hostClock};
    // Counts what reaches the files: openings for reading and the bytes written into the databank.
    testsupport::FaultFileSystem m_files{m_host};
    testsupport::FakeClock m_clock;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
    databank::Data m_data{platform::Services{m_drives, m_files, m_clock, m_environment, m_processes}};
};

// The reads of a refresh: "File" n and "IsADir" n for n from 1 until a name is empty.
int refresh(databank::Data& data)
{
    int queries = 0;
    for (int n = 1;; ++n) {
        const std::string name = data.Query(ReturnDatabank, "File" + std::to_string(n));
        benchmark::DoNotOptimize(data.Query(ReturnDatabank, "IsADir" + std::to_string(n)));
        queries += 2;
        if (name.empty())
            return queries;
    }
}

// The least a refresh can cost: the file read once with its lines split, and one metadata call for
// each Query (each must notice a change made by another program).
void floorOf(platform::FileSystem& files, int queries)
{
    std::vector<std::string> lines;
    const auto file = files.open(ReturnDatabank, platform::OpenMode::Read);
    for (std::string line; file->readLine(line);)
        lines.push_back(line);
    benchmark::DoNotOptimize(lines.data());
    for (int i = 0; i < queries; ++i)
        benchmark::DoNotOptimize(files.stat(ReturnDatabank));
}

// Processor time (user and system) of this single-threaded program: the machine is shared, and
// time spent waiting for the processor belongs to neither side.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Each iteration refreshes after the databank changed (nothing cached), then measures the floor
// right beside it; "ratio" is the refresh's time over the floor's, both in processor time.
void BM_Refresh(benchmark::State& state)
{
    Setting setting(static_cast<int>(state.range(0)));
    double refreshSeconds = 0;
    double floorSeconds = 0;
    int queries = 0;
    for (auto _ : state) {
        setting.m_data.ClearCaches();
        const double start = cpuSeconds();
        queries = refresh(setting.m_data);
        const double seconds = cpuSeconds() - start;
        state.SetIterationTime(seconds);
        refreshSeconds += seconds;

        const double floorStart = cpuSeconds();
        floorOf(setting.m_host, queries);
        floorSeconds += cpuSeconds() - floorStart;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["queries"] = queries;
    state.counters["floor_ms"] = floorSeconds / iterations * 1e3;
    state.counters["ratio"] = refreshSeconds / floorSeconds;
}
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: the same refresh with CachingOff, every Query scanning the file from its start.
void BM_RefreshScanning(benchmark::State& state)
{
    Setting setting(static_cast<int>(state.range(0)));
    setting.m_data.setCachingOff(true);
    for (auto _ : state) {
        const double start = cpuSeconds();
        refresh(setting.m_data);
        state.SetIterationTime(cpuSeconds() - start);
    }
}
BENCHMARK(BM_RefreshScanning)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A poll tick on the unchanged databank, after one tick has read it.
void BM_PollTickUnchanged(benchmark::State& state)
{
    Setting setting(10000);
    const auto tick = [&setting] {
        for (const char* key : {"MSGBOX", "New", "Old"})
            benchmark::DoNotOptimize(setting.m_data.Query(ReturnDatabank, key));
    };
    tick();
    setting.m_files.resetCounts();
    for (auto _ : state)
        tick();
    state.counters["content_reads_per_tick"] =
        static_cast<double>(setting.m_files.opens(platform::OpenMode::Read)) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_PollTickUnchanged)->Unit(benchmark::kMicrosecond);

// "New" flipped between "Yes" and "No " (both fit the room of three) on a 10,000-entry databank.
void BM_SetFlagInPlace(benchmark::State& state)
{
    Setting setting(10000);
    setting.m_data.Set(ReturnDatabank, "New", "Yes");
    setting.m_files.resetCounts();
    bool yes = false;
    for (auto _ : state) {
        setting.m_data.Set(ReturnDatabank, "New", yes ? "Yes" : "No");
        yes = !yes;
    }
    state.counters["bytes_written_per_set"] =
        static_cast<double>(setting.m_files.bytesWritten()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetFlagInPlace)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

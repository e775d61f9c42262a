// The engine's answer to a "Call_Directory" of a directory of 10,000 entries (listing it and writing
// the whole answer into the return databank) against `ls -l` on the same directory. Each iteration
// runs both, one right after the other, so that both meet the same load; the counters give the mean
// time of each and their ratio (goal: at most 3).
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include "engine_bench_cluster.h"

namespace {

constexpr int EntryCount = 10000;
constexpr int DirectoryCount = 500;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ListingAnswerBesideLsLong(benchmark::State& state)
{
    enginebench::BenchCluster bench;
    for (int i = 0; i < DirectoryCount; ++i)
        bench.write("big/dir" + std::to_string(i) + "/.keep", "");
    for (int i = DirectoryCount; i < EntryCount; ++i)
        bench.write("big/File" + std::to_string(i) + ".dat",
                    std::string(static_cast<std::size_t>(i % 97), 'x'));
    const std::string directory = bench.hostC("big");

    double lsSeconds = 0;
    double engineSeconds = 0;
    for (auto _ : state) {
        bench.request("ToName=local-pc\r\nToPath=C:\\big\r\n", "Call_Directory");
        const auto lsStart = std::chrono::steady_clock::now();
        if (enginebench::runQuietly({"ls", "-l", directory}) != 0)
            state.SkipWithError("ls -l failed");
        lsSeconds += secondsSince(lsStart);
        const auto engineStart = std::chrono::steady_clock::now();
        bench.pass();
        const double engineTime = secondsSince(engineStart);
        engineSeconds += engineTime;
        state.SetIterationTime(engineTime);
        if (!bench.answered())
            state.SkipWithError(("request not answered: " + bench.log()).c_str());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ls_l_ms"] = lsSeconds / iterations * 1000;
    state.counters["engine_ms"] = engineSeconds / iterations * 1000;
    state.counters["engine_per_ls_l"] = engineSeconds / lsSeconds;
}

BENCHMARK(BM_ListingAnswerBesideLsLong)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

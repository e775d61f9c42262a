// The engine's "Copy" of a large file against `cp` of the same file on the same drive (and `sync` of
// the copy), side by side: each iteration runs both, one right after the other. Run by hand, since it writes two
// copies of the file (1 GiB each for the recorded figure):
//     MOXDESK_COPY_BENCH_MIB=1024 build/bench/engine_copy_bench
// Without MOXDESK_COPY_BENCH_MIB the program measures nothing. Goal: engine_per_cp at most 1/0.9.
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine_bench_cluster.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeFileOf(const std::string& hostPath, long mebibytes)
{
    testsupport::TempPrefix::writeFile(hostPath, "");
    const int out = ::open(hostPath.c_str(), O_WRONLY | O_TRUNC);
    std::string block(1 << 20, '\0');
    for (long i = 0; i < mebibytes; ++i) {
        block[0] = static_cast<char>(i);
        if (::write(out, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            break;
    }
    ::close(out);
}

// cp and then the flush of what it wrote: the engine's copy ends with its target on disk, and cp's
// alone would be measured against the page cache.
double timedCp(benchmark::State& state, const std::string& from, const std::string& to)
{
    const auto start = std::chrono::steady_clock::now();
    if (enginebench::runQuietly({"cp", from, to}) != 0 || enginebench::runQuietly({"sync", to}) != 0)
        state.SkipWithError("cp failed");
    return secondsSince(start);
}

void BM_EngineCopyBesideCp(benchmark::State& state, long mebibytes)
{
    enginebench::BenchCluster bench;
    writeFileOf(bench.hostC("big/source.bin"), mebibytes);
    const std::string cpTarget = bench.hostC("big/by-cp.bin");
    const std::string engineTarget = bench.hostC("big/by-engine.bin");

    double cpSeconds = 0;
    double engineSeconds = 0;
    bool cpFirst = false;
    for (auto _ : state) {
        ::unlink(cpTarget.c_str());
        ::unlink(engineTarget.c_str());
        bench.request("FromPath=C:\\big\\source.bin\r\nToName=local-pc\r\nToPath=C:\\big\\by-engine.bin\r\n",
                      "Copy");
        // Who goes first alternates, so neither always meets the other's write-back.
        if (cpFirst)
            cpSeconds += timedCp(state, bench.hostC("big/source.bin"), cpTarget);
        const auto engineStart = std::chrono::steady_clock::now();
        bench.pass();
        const double engineTime = secondsSince(engineStart);
        engineSeconds += engineTime;
        state.SetIterationTime(engineTime);
        if (!bench.answered())
            state.SkipWithError(("request not answered: " + bench.log()).c_str());
        if (!cpFirst)
            cpSeconds += timedCp(state, bench.hostC("big/source.bin"), cpTarget);
        cpFirst = !cpFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(mebibytes) * (1 << 20);
    state.counters["cp_MiB_per_s"] = bytes * iterations / cpSeconds / (1 << 20);
    state.counters["engine_MiB_per_s"] = bytes * iterations / engineSeconds / (1 << 20);
    state.counters["engine_per_cp"] = engineSeconds / cpSeconds;
    ::unlink(cpTarget.c_str());
    ::unlink(engineTarget.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const char* size = std::getenv("MOXDESK_COPY_BENCH_MIB");
    if (size != nullptr && std::atol(size) > 0) {
        const long mebibytes = std::atol(size);
        benchmark::RegisterBenchmark("BM_EngineCopyBesideCp", BM_EngineCopyBesideCp, mebibytes)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(6);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

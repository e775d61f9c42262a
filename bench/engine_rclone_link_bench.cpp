// The link to remote machines beside rclone's own command line on the same OpenSSH server on
// loopback: a listing of 10,000 and of 100,000 entries through the link's long-lived daemon against
// a fresh `rclone lsjson` (goal: at most its time), and a file uploaded and downloaded through the
// link against `rclone copyto` (goal: at least 90 % of its speed). Each iteration runs both, one
// right after the other, so that both meet the same load. MOXDESK_RCLONE_BENCH_MIB sets the file's
// size (256 MiB unless set).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/rclone_link.h"
#include "engine/rclone_terms.h"
#include "rclone_bench_support.h"
#include "tests/support/sftp_server.h"

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

engine::RemoteMachine machineOf(const testsupport::SftpServer& server)
{
    return {"bench", "127.0.0.1", server.port(), server.user(), server.clientKey(), server.knownHosts()};
}

// rclone's path of a file on the machine, for its command line.
std::string onMachine(const engine::RemoteMachine& machine, const std::string& path)
{
    return engine::sftpRoot(machine) + path.substr(1);
}

std::size_t fileBytes()
{
    const char* mib = std::getenv("MOXDESK_RCLONE_BENCH_MIB");
    return static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 256) << 20;
}

// state.range(0): the entries of the directory listed.
void BM_RemoteListingBesideLsjson(benchmark::State& state)
{
    const auto entryCount = static_cast<std::size_t>(state.range(0));
    if (const std::string reason = testsupport::sftpSkipReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    testsupport::SftpServer server;
    const std::string directory = server.servedDirectory() + "/big";
    fs::create_directories(directory);
    for (std::size_t i = 0; i < entryCount; ++i)
        std::ofstream(directory + "/File" + std::to_string(i) + ".dat") << std::string(i % 97, 'x');
    server.handOver(directory);
    const engine::RemoteMachine machine = machineOf(server);
    platform::SystemClock clock;
    engine::RcloneLink link(clock, engine::hostRcloneSettings());
    link.list(machine, directory); // the daemon started and the connection made, as in a running engine

    double linkSeconds = 0;
    double lsjsonSeconds = 0;
    for (auto _ : state) {
        const auto lsjsonStart = std::chrono::steady_clock::now();
        if (!enginebench::runRclone({"lsjson", "--no-mimetype", onMachine(machine, directory)}))
            state.SkipWithError("rclone lsjson failed");
        lsjsonSeconds += secondsSince(lsjsonStart);
        const auto linkStart = std::chrono::steady_clock::now();
        const std::size_t listed = link.list(machine, directory).size();
        const double linkTime = secondsSince(linkStart);
        linkSeconds += linkTime;
        state.SetIterationTime(linkTime);
        if (listed != entryCount)
            state.SkipWithError("the listing is incomplete");
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["lsjson_ms"] = lsjsonSeconds / iterations * 1000;
    state.counters["link_ms"] = linkSeconds / iterations * 1000;
    state.counters["link_per_lsjson"] = linkSeconds / lsjsonSeconds;
}

// state.range(0): 0 uploads, 1 downloads.
void BM_TransferBesideCopyto(benchmark::State& state)
{
    if (const std::string reason = testsupport::sftpSkipReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const bool upload = state.range(0) == 0;
    testsupport::SftpServer server;
    const engine::RemoteMachine machine = machineOf(server);
    const std::size_t size = fileBytes();
    const std::string source =
        upload ? server.localDirectory() + "/source" : server.servedDirectory() + "/source";
    enginebench::writePatternFile(source, size);
    server.handOver(server.servedDirectory());
    const std::string targets = upload ? server.servedDirectory() : server.localDirectory();
    platform::SystemClock clock;
    engine::RcloneLink link(clock, engine::hostRcloneSettings());
    link.list(machine, server.servedDirectory());

    const engine::TransferEnd from{upload ? nullptr : &machine, source};
    const engine::TransferEnd to{upload ? &machine : nullptr, targets + "/by-link"};
    const std::string toolFrom = upload ? source : onMachine(machine, source);
    const std::string toolTo = upload ? onMachine(machine, targets + "/by-tool") : targets + "/by-tool";

    double linkSeconds = 0;
    double toolSeconds = 0;
    for (auto _ : state) {
        const auto toolStart = std::chrono::steady_clock::now();
        if (!enginebench::runRclone({"copyto", "--ignore-times", toolFrom, toolTo}))
            state.SkipWithError("rclone copyto failed");
        toolSeconds += secondsSince(toolStart);
        const auto linkStart = std::chrono::steady_clock::now();
        link.copy(from, to, {});
        const double linkTime = secondsSince(linkStart);
        linkSeconds += linkTime;
        state.SetIterationTime(linkTime);
        fs::remove(targets + "/by-link");
        fs::remove(targets + "/by-tool");
    }
    const double mebibytes = static_cast<double>(size) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["copyto_MiB_per_s"] = mebibytes / toolSeconds;
    state.counters["link_MiB_per_s"] = mebibytes / linkSeconds;
    state.counters["link_speed_per_copyto"] = toolSeconds / linkSeconds;
}

BENCHMARK(BM_RemoteListingBesideLsjson)
    ->ArgName("entries")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_TransferBesideCopyto)
    ->ArgName("download")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();

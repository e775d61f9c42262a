// The real mox-engine, run as a child process the way the window runs beside it, while it has more
// than one request at a time. Each iteration runs both sides, one right after the other, so that
// both meet the same load.
// - BM_ListingBesideLongCopy: a listing of 1,000 entries, from its request written to its answer
//   complete in the return databank (the engine deletes a request only once its answer is written),
//   with the engine idle and again while it copies a large file on the local node (one that takes
//   little room but whose copy writes every byte, testsupport::makeLastingFile; started first, seen
//   running in the states databank, cancelled once the listing is timed). Goal: beside
//   the copy at most twice the idle time, and at most 100 ms. MOXDESK_LONG_COPY_MIB sets the copy's
//   size (4096 unless set); the copy must outlast the listing for the figure to mean anything, and
//   `answered_while_copying` says how often it did.
// - BM_UploadSixteenBesideRcloneCopy: 16 files uploaded to the loopback SFTP server through the
//   engine (16 "Copy" requests written at once, the cluster settings allowing four transfers at once)
//   against `rclone copy --transfers 4` of the same folder to the same server. Goal: at least 90 % of
//   rclone's speed. MOXDESK_UPLOAD_BENCH_MIB sets each file's size (64 unless set). Needs `sshd`,
//   `ssh-keygen`, `rclone` and `timeout`, and reports an error without them.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "databank/data.h"
#include "engine/engine_config.h"
#include "engine/rclone_terms.h"
#include "protocol/request.h"
#include "protocol/request_states.h"
#include "protocol/return_databank.h"
#include "engine_desk.h"
#include "rclone_bench_support.h"
#include "tests/support/child_program.h"
#include "tests/support/host_helpers.h"
#include "tests/support/host_prefix.h"
#include "tests/support/sftp_server.h"

namespace {

using enginebench::Clock;
using enginebench::EngineDesk;
using enginebench::GiveUp;
using enginebench::LocalNode;
using enginebench::mebibytesFrom;
using enginebench::ReturnDatabank;
using enginebench::secondsSince;
namespace fs = std::filesystem;

constexpr int ListedEntries = 1000;
constexpr int Uploads = 16;

// Writes a listing request for directory and waits for its answer; gives the seconds it took.
double timedListing(EngineDesk& desk, const std::string& directory)
{
    const auto start = Clock::now();
    const std::string file = desk.request(protocol::listingRequest(ReturnDatabank, LocalNode, directory));
    desk.waitGone(file);
    const double seconds = secondsSince(start);
    if (desk.listedDirectory() != directory)
        throw std::runtime_error("the return databank does not show " + directory + ": " +
                                 desk.messageText());
    return seconds;
}

void BM_ListingBesideLongCopy(benchmark::State& state)
{
    const long copyMebibytes = mebibytesFrom("MOXDESK_LONG_COPY_MIB", 4096);
    EngineDesk desk;
    // Two directories listed in turn, so that each answer differs from the one before.
    const std::string directories[] = {"C:\\list\\one", "C:\\list\\two"};
    for (const char* folder : {"list/one", "list/two"}) {
        for (int i = 0; i < ListedEntries; ++i)
            desk.write(std::string(folder) + "/File" + std::to_string(i) + ".dat",
                       std::string(static_cast<std::size_t>(i % 97), 'x'));
    }
    desk.write("copies/.keep", "");
    const std::string source = desk.hostC("big/sparse.bin");
    desk.write("big/sparse.bin", "");
    const std::string noSource =
        testsupport::makeLastingFile(source, static_cast<std::uintmax_t>(copyMebibytes) << 20);
    if (!noSource.empty()) {
        state.SkipWithError(noSource.c_str());
        return;
    }
    const std::string target = desk.hostC("copies/sparse.bin");
    desk.start();

    double idleSeconds = 0;
    double besideSeconds = 0;
    int whileCopying = 0;
    int turn = 0;
    std::uint64_t lastCopyId = 0;
    try {
        timedListing(desk, directories[1]); // the engine up and its caches warm, as in use
        for (auto _ : state) {
            idleSeconds += timedListing(desk, directories[turn++ % 2]);

            const std::string copy = desk.request(protocol::uploadRequest(
                ReturnDatabank, LocalNode, "C:\\big\\sparse.bin", LocalNode, "C:\\copies\\sparse.bin"));
            std::optional<std::uint64_t> copyId;
            const auto waitStart = Clock::now();
            while (!(copyId = desk.runningId("Copy", lastCopyId)) && fs::exists(copy)) {
                if (Clock::now() - waitStart > GiveUp)
                    throw std::runtime_error("the copy never ran; the engine's log:\n" + desk.logTail());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!copyId)
                throw std::runtime_error(
                    "the copy ended before it was seen running: raise MOXDESK_LONG_COPY_MIB");
            lastCopyId = *copyId;

            const double beside = timedListing(desk, directories[turn++ % 2]);
            besideSeconds += beside;
            state.SetIterationTime(beside);
            if (fs::exists(copy)) {
                ++whileCopying;
                desk.cancel(*copyId);
                desk.waitGone(copy);
            }
            fs::remove(target);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["idle_ms"] = idleSeconds / iterations * 1000;
    state.counters["beside_copy_ms"] = besideSeconds / iterations * 1000;
    state.counters["beside_per_idle"] = besideSeconds / idleSeconds;
    state.counters["answered_while_copying"] = whileCopying / iterations;
}

std::string uploadName(int i)
{
    return "file" + std::to_string(i + 10) + ".bin";
}

// The 16 uploads through the engine, all requested at once; gives the seconds until the last was
// answered.
double timedEngineUploads(EngineDesk& desk, testsupport::SftpServer& server, std::size_t bytes)
{
    const std::string targets = server.servedDirectory() + "/by-engine";
    fs::remove_all(targets);
    fs::create_directories(targets);
    server.handOver(targets);
    const auto start = Clock::now();
    std::vector<std::string> files;
    for (int i = 0; i < Uploads; ++i)
        files.push_back(
            desk.request(protocol::uploadRequest(ReturnDatabank, LocalNode, "C:\\up\\" + uploadName(i),
                                                 "node-s", "C:\\by-engine\\" + uploadName(i))));
    for (const std::string& file : files)
        desk.waitGone(file);
    const double seconds = secondsSince(start);
    for (int i = 0; i < Uploads; ++i) {
        std::error_code missing;
        if (fs::file_size(targets + "/" + uploadName(i), missing) != bytes)
            throw std::runtime_error("the engine did not upload " + uploadName(i) + ": " +
                                     desk.messageText());
    }
    return seconds;
}

double timedRcloneCopy(const testsupport::SftpServer& server, const engine::RemoteMachine& machine,
                       const std::string& folder)
{
    const std::string targets = server.servedDirectory() + "/by-rclone";
    fs::remove_all(targets);
    const auto start = Clock::now();
    if (!enginebench::runRclone(
            {"copy", "--transfers", "4", folder, engine::sftpRoot(machine) + targets.substr(1)}))
        throw std::runtime_error("rclone copy failed");
    return secondsSince(start);
}

void BM_UploadSixteenBesideRcloneCopy(benchmark::State& state)
{
    if (const std::string reason = testsupport::sftpSkipReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(mebibytesFrom("MOXDESK_UPLOAD_BENCH_MIB", 64)) << 20;
    testsupport::SftpServer server;
    const engine::RemoteMachine machine{"node-s",      "127.0.0.1",        server.port(),
                                        server.user(), server.clientKey(), server.knownHosts()};
    EngineDesk desk;
    desk.addSftpNode(server);
    fs::create_directories(desk.hostC("up"));
    for (int i = 0; i < Uploads; ++i)
        enginebench::writePatternFile(desk.hostC("up/" + uploadName(i)), bytes);
    desk.start();

    double engineSeconds = 0;
    double rcloneSeconds = 0;
    bool rcloneFirst = true;
    try {
        // The engine's link up and connected, as in use.
        desk.waitGone(desk.request(protocol::listingRequest(ReturnDatabank, "node-s", "C:\\")));
        for (auto _ : state) {
            // Who goes first alternates, so that neither always meets the other's write-back.
            if (rcloneFirst)
                rcloneSeconds += timedRcloneCopy(server, machine, desk.hostC("up"));
            const double engineTime = timedEngineUploads(desk, server, bytes);
            engineSeconds += engineTime;
            state.SetIterationTime(engineTime);
            if (!rcloneFirst)
                rcloneSeconds += timedRcloneCopy(server, machine, desk.hostC("up"));
            rcloneFirst = !rcloneFirst;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const double mebibytes =
        static_cast<double>(bytes) * Uploads / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["rclone_MiB_per_s"] = mebibytes / rcloneSeconds;
    state.counters["engine_MiB_per_s"] = mebibytes / engineSeconds;
    state.counters["engine_speed_per_rclone"] = rcloneSeconds / engineSeconds;
}

BENCHMARK(BM_ListingBesideLongCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_UploadSixteenBesideRcloneCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();

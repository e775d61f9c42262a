// The real mox-engine's "Compare_Folders" of a local folder with a folder on the loopback SFTP
// server (request written to request answered, the compare databank written whole), each round
// beside listing both sides with the system's tools: `find` of the local tree (each entry's size
// and time printed, so that each is looked at) and `rclone lsjson -R` of the remote one, one after
// the other, as the engine lists them. Who goes first alternates between rounds. Goal: the compare at
// most 2 × the time of the two listings.
// - BM_CompareBesideListing/files:N: N files of a few bytes in folders of 100, most identical on both
//   sides; of each 100 files one is newer on the machine, one only here and one only there.
// The counters give the medians of the rounds' times, the median of the rounds' ratios and the
// lowest and highest ratio, and the rows of the last compare (all, and those not identical).
// MOXDESK_COMPARE_BENCH_ROUNDS sets the rounds (3 unless set). Needs `sshd`, `ssh-keygen`,
// `rclone`, `find` and `timeout`, and reports an error without them; the test's server ends by
// itself after five minutes, which bounds the rounds of one size.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/rclone_terms.h"
#include "engine_bench_cluster.h"
#include "engine_desk.h"
#include "rclone_bench_support.h"

namespace {

namespace fs = std::filesystem;
using enginebench::Clock;
using enginebench::EngineDesk;
using enginebench::LocalNode;
using enginebench::median;
using enginebench::ReturnDatabank;
using enginebench::secondsSince;

constexpr long long T = 1'700'000'000;

void writeFile(const std::string& path, const std::string& bytes, long long time)
{
    std::ofstream(path, std::ios::binary) << bytes;
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
}

// The local tree and the machine's: count files in folders of 100, the same bytes and times but for
// the three in each hundred that differ.
void writeTrees(const std::string& local, const std::string& remote, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string folder = "/d" + std::to_string(i / 100);
        if (i % 100 == 0) {
            fs::create_directories(local + folder);
            fs::create_directories(remote + folder);
        }
        const std::string name = folder + "/file" + std::to_string(i) + ".txt";
        const std::string bytes = "bytes of " + std::to_string(i);
        switch (i % 100) {
        case 17: // newer on the machine
            writeFile(local + name, bytes, T);
            writeFile(remote + name, bytes, T + 600);
            break;
        case 42: // only here
            writeFile(local + name, bytes, T);
            break;
        case 73: // only there
            writeFile(remote + name, bytes, T);
            break;
        default:
            writeFile(local + name, bytes, T);
            writeFile(remote + name, bytes, T);
        }
    }
}

// The rows of a compare databank's text, and those that are not identical.
std::pair<long, long> rowsIn(const std::string& text)
{
    if (text.find("\r\nDone=Yes\r\n") == std::string::npos)
        throw std::runtime_error("the compare databank is not whole");
    long rows = 0;
    long differing = 0;
    for (std::size_t at = text.find("\r\nKind"); at != std::string::npos;
         at = text.find("\r\nKind", at + 1)) {
        ++rows;
        const std::size_t value = text.find('=', at) + 1;
        differing += text.compare(value, 11, "Identical\r\n") == 0 ? 0 : 1;
    }
    return {rows, differing};
}

void BM_CompareBesideListing(benchmark::State& state)
{
    if (const std::string reason = testsupport::sftpSkipReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const int count = static_cast<int>(state.range(0));
    testsupport::SftpServer server;
    const engine::RemoteMachine machine{"node-s",      "127.0.0.1",        server.port(),
                                        server.user(), server.clientKey(), server.knownHosts()};
    const std::string served = server.servedDirectory();
    EngineDesk desk;
    desk.addSftpNode(server);
    const std::string local = desk.hostC("tree");
    const std::string remote = served + "/tree";
    writeTrees(local, remote, count);
    server.handOver(remote);
    const std::string rcloneRemote = engine::sftpRoot(machine) + served.substr(1) + "/tree";
    const protocol::Request request = protocol::compareFoldersRequest(ReturnDatabank, LocalNode, "C:\\tree",
                                                                      "node-s", "C:\\tree", true, false);
    desk.start();

    std::vector<double> engineTimes, listingTimes, findTimes, lsjsonTimes, ratios;
    std::pair<long, long> rows;
    const auto timedListings = [&] {
        auto start = Clock::now();
        if (enginebench::runQuietly({"find", local, "-printf", "%p %s %T@\n"}) != 0)
            throw std::runtime_error("find failed");
        const double find = secondsSince(start);
        start = Clock::now();
        if (!enginebench::runRclone({"lsjson", "-R", "--no-mimetype", rcloneRemote}))
            throw std::runtime_error("rclone lsjson failed");
        const double lsjson = secondsSince(start);
        findTimes.push_back(find);
        lsjsonTimes.push_back(lsjson);
        return find + lsjson;
    };
    bool listingsFirst = true;
    try {
        // The engine's link up and connected, as in use.
        desk.waitGone(desk.request(protocol::listingRequest(ReturnDatabank, "node-s", "C:\\")));
        for (auto _ : state) {
            double listing = 0;
            if (listingsFirst)
                listing = timedListings();
            // The compare before stays, as it would: the new one replaces it.
            const std::string written = desk.hostC("mox/mox-compare.dat");
            const auto before = fs::exists(written) ? fs::last_write_time(written) : fs::file_time_type{};
            const auto start = Clock::now();
            desk.waitGone(desk.request(request));
            const double compare = secondsSince(start);
            if (!listingsFirst)
                listing = timedListings();
            listingsFirst = !listingsFirst;
            if (!fs::exists(written) || fs::last_write_time(written) == before)
                throw std::runtime_error("no new compare databank: " + desk.messageText() + "\n" +
                                         desk.logTail());
            rows = rowsIn(testsupport::TempPrefix::readFile(written));
            state.SetIterationTime(compare);
            engineTimes.push_back(compare);
            listingTimes.push_back(listing);
            ratios.push_back(compare / listing);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    // Folders and files of both sides: each folder and each common file is one row.
    const long expectedRows = count / 100 + count;
    if (rows.first != expectedRows || rows.second != 3 * (count / 100)) {
        state.SkipWithError(("the compare gave " + std::to_string(rows.first) + " rows, " +
                             std::to_string(rows.second) + " not identical")
                                .c_str());
        return;
    }
    state.counters["engine_s"] = median(engineTimes);
    state.counters["listings_s"] = median(listingTimes);
    state.counters["find_s"] = median(findTimes);
    state.counters["lsjson_s"] = median(lsjsonTimes);
    state.counters["time_per_listings"] = median(ratios);
    state.counters["time_per_listings_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["time_per_listings_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["rows"] = static_cast<double>(rows.first);
    state.counters["rows_not_identical"] = static_cast<double>(rows.second);
}

BENCHMARK(BM_CompareBesideListing)
    ->ArgName("files")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(enginebench::mebibytesFrom("MOXDESK_COMPARE_BENCH_ROUNDS", 3));

} // namespace

BENCHMARK_MAIN();

// Folder jobs of the real mox-engine (a "Copy" of a folder into a new target folder, from the
// request written to the request answered and the target whole), each round beside the system tool
// doing the same on the same trees; who goes first alternates between rounds, so that both meet the
// same load and neither always meets the other's write-back.
// - BM_SmallFilesBesideRcloneCopy: 1,000 files of 1 to 8 KiB in nested folders, uploaded
//   (download:0) and downloaded (download:1) through the loopback SFTP server, against
//   `rclone copy --transfers 4` of the same tree through the same server. Goal: at most 1.5 × the
//   time.
// - BM_LargeFilesBesideRcloneCopy: 10 files of 64 MiB the same way. Goal: at least 90 % of rclone's
//   speed.
// - BM_OneFileBesideRcloneCopyto: one file of MOXDESK_TRANSFER_BENCH_MIB MiB (1,024 unless set)
//   uploaded and downloaded the same way by a "Copy" of the file, against `rclone copyto`. Goal: at
//   least 90 % of rclone's speed.
// - BM_LocalFolderBesideCpR: 10,000 files of 1 to 8 KiB copied from the local node to the local node
//   against `cp -r`. Goal: at most 1.5 × the time. Since the engine ends with its copy on disk and
//   cp -r does not, the counters also give cp -r followed by `sync -f` of the copy ("cp_sync").
// The counters give the medians of the rounds' times, the median of the rounds' ratios and the
// lowest and highest ratio. MOXDESK_FOLDER_BENCH_ROUNDS sets the rounds (4 unless set). The remote
// ones need `sshd`, `ssh-keygen`, `rclone` and `timeout`, and report an error without them; the
// test's server ends by itself after five minutes, which bounds the rounds of one benchmark.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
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

struct Tree
{
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
    bool operator==(const Tree&) const = default;
};

// The regular files below a host folder (or the one file there) and their bytes; none for a missing
// folder.
Tree treeOf(const std::string& hostFolder)
{
    Tree tree;
    if (fs::is_regular_file(hostFolder))
        return {1, fs::file_size(hostFolder)};
    std::error_code missing;
    for (auto entry = fs::recursive_directory_iterator(hostFolder, missing);
         entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_regular_file()) {
            ++tree.files;
            tree.bytes += entry->file_size();
        }
    }
    return tree;
}

std::string describe(const Tree& tree)
{
    return std::to_string(tree.files) + " files of " + std::to_string(tree.bytes) + " bytes";
}

// count files of 1 to 8 KiB spread over ten folders of four subfolders each (a tenth of them in the
// ten folders themselves); gives the tree written.
Tree writeSmallTree(const std::string& root, int count)
{
    std::string bytes(8192, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    Tree tree;
    for (int i = 0; i < count; ++i) {
        std::string folder = root + "/d" + std::to_string(i % 10);
        if (i % 10 != 9)
            folder += "/e" + std::to_string((i / 10) % 4);
        fs::create_directories(folder);
        const std::size_t size = 1024 + static_cast<std::size_t>(i) * 2731 % 7169;
        std::ofstream(folder + "/file" + std::to_string(i) + ".dat", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        tree.files += 1;
        tree.bytes += size;
    }
    return tree;
}

// count files of size bytes each directly in root.
Tree writeLargeTree(const std::string& root, int count, std::size_t size)
{
    fs::create_directories(root);
    for (int i = 0; i < count; ++i)
        enginebench::writePatternFile(root + "/large" + std::to_string(i) + ".bin", size);
    return {static_cast<std::uintmax_t>(count), static_cast<std::uintmax_t>(count) * size};
}

int rounds()
{
    return static_cast<int>(enginebench::mebibytesFrom("MOXDESK_FOLDER_BENCH_ROUNDS", 4));
}

// The rounds' times of both sides, and the counters made of them.
class Pairs
{
  public:
    void add(double engineSeconds, double toolSeconds)
    {
        m_engine.push_back(engineSeconds);
        m_tool.push_back(toolSeconds);
        m_ratios.push_back(engineSeconds / toolSeconds);
    }

    // The counters, named after the tool; with bytes, speeds and the speed ratio instead of the time
    // ratio (rclone's time over the engine's).
    void report(benchmark::State& state, const std::string& tool, double mebibytes = 0) const
    {
        if (m_ratios.empty())
            return;
        state.counters["engine_s"] = median(m_engine);
        state.counters[tool + "_s"] = median(m_tool);
        std::vector<double> ratios = m_ratios;
        if (mebibytes > 0) {
            for (double& ratio : ratios)
                ratio = 1 / ratio;
            state.counters["engine_MiB_per_s"] = mebibytes / median(m_engine);
            state.counters[tool + "_MiB_per_s"] = mebibytes / median(m_tool);
        }
        const char* name = mebibytes > 0 ? "speed_per_" : "time_per_";
        state.counters[name + tool] = median(ratios);
        state.counters[name + tool + "_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters[name + tool + "_max"] = *std::max_element(ratios.begin(), ratios.end());
    }

  private:
    std::vector<double> m_engine;
    std::vector<double> m_tool;
    std::vector<double> m_ratios;
};

// The engine's copy of a folder into a new target: the seconds from the request written to it
// answered; throws unless the target holds the tree expected.
double timedEngineCopy(EngineDesk& desk, const protocol::Request& request, const std::string& hostTarget,
                       const Tree& expected)
{
    fs::remove_all(hostTarget);
    const auto start = Clock::now();
    desk.waitGone(desk.request(request));
    const double seconds = secondsSince(start);
    if (const Tree arrived = treeOf(hostTarget); !(arrived == expected))
        throw std::runtime_error("the engine's copy holds " + describe(arrived) + " of " +
                                 describe(expected) + ": " + desk.messageText() + "\nthe engine's log:\n" +
                                 desk.logTail());
    return seconds;
}

// What is copied, and how rclone copies the same.
struct Transfer
{
    std::string name;                       // the folder or file below drive C:
    std::vector<std::string> rcloneCommand; // with the source and the target to follow
};

const Transfer FolderTransfer{"tree", {"copy", "--transfers", "4"}};
const Transfer FileTransfer{"one.bin", {"copyto"}};

// rclone's copy (command) of a folder or a file into a new target; the seconds it took.
double timedRcloneCopy(std::vector<std::string> command, const std::string& from, const std::string& to,
                       const std::string& hostTarget, const Tree& expected)
{
    fs::remove_all(hostTarget);
    command.insert(command.end(), {from, to});
    const auto start = Clock::now();
    if (!enginebench::runRclone(command))
        throw std::runtime_error("rclone " + command.front() + " failed");
    const double seconds = secondsSince(start);
    if (const Tree arrived = treeOf(hostTarget); !(arrived == expected))
        throw std::runtime_error("rclone's copy holds " + describe(arrived) + " of " + describe(expected));
    return seconds;
}

// The tree written by write (given the folder, or the file, to write) uploaded or downloaded, round
// after round, by the engine and by rclone.
template <typename WriteTree>
void engineBesideRclone(benchmark::State& state, WriteTree writeTree, bool speeds,
                        const Transfer& transfer = FolderTransfer)
{
    if (const std::string reason = testsupport::sftpSkipReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const bool download = state.range(0) == 1;
    testsupport::SftpServer server;
    const engine::RemoteMachine machine{"node-s",      "127.0.0.1",        server.port(),
                                        server.user(), server.clientKey(), server.knownHosts()};
    const std::string served = server.servedDirectory();
    const std::string remoteRoot = engine::sftpRoot(machine) + served.substr(1);
    EngineDesk desk;
    desk.addSftpNode(server);

    const std::string source = download ? served + "/" + transfer.name : desk.hostC(transfer.name);
    const Tree tree = writeTree(source);
    if (download)
        server.handOver(source);
    // The targets go into a folder below drive C:, as a user's would: a look at the folder itself
    // (operations/stat) lists its parent, and the server's user may not list the parent of the
    // served directory.
    const std::string targets = download ? desk.hostC("to") : served + "/to";
    fs::create_directories(targets);
    if (!download)
        server.handOver(targets);
    const std::string engineTarget = targets + "/by-engine";
    const std::string rcloneTarget = targets + "/by-rclone";
    const std::string from = "C:\\" + transfer.name;
    const protocol::Request request =
        download ? protocol::downloadRequest(ReturnDatabank, "node-s", from, LocalNode, "C:\\to\\by-engine")
                 : protocol::uploadRequest(ReturnDatabank, LocalNode, from, "node-s", "C:\\to\\by-engine");
    const std::string rcloneFrom = download ? remoteRoot + "/" + transfer.name : source;
    const std::string rcloneTo = download ? rcloneTarget : remoteRoot + "/to/by-rclone";
    desk.start();

    Pairs pairs;
    bool rcloneFirst = true;
    try {
        // The engine's link up and connected, as in use.
        desk.waitGone(desk.request(protocol::listingRequest(ReturnDatabank, "node-s", "C:\\")));
        for (auto _ : state) {
            double rcloneSeconds = 0;
            if (rcloneFirst)
                rcloneSeconds =
                    timedRcloneCopy(transfer.rcloneCommand, rcloneFrom, rcloneTo, rcloneTarget, tree);
            const double engineSeconds = timedEngineCopy(desk, request, engineTarget, tree);
            if (!rcloneFirst)
                rcloneSeconds =
                    timedRcloneCopy(transfer.rcloneCommand, rcloneFrom, rcloneTo, rcloneTarget, tree);
            rcloneFirst = !rcloneFirst;
            state.SetIterationTime(engineSeconds);
            pairs.add(engineSeconds, rcloneSeconds);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    pairs.report(state, "rclone", speeds ? static_cast<double>(tree.bytes) / (1 << 20) : 0);
}

void BM_SmallFilesBesideRcloneCopy(benchmark::State& state)
{
    engineBesideRclone(
        state, [](const std::string& root) { return writeSmallTree(root, 1000); }, false);
}

void BM_LargeFilesBesideRcloneCopy(benchmark::State& state)
{
    engineBesideRclone(
        state, [](const std::string& root) { return writeLargeTree(root, 10, 64 << 20); }, true);
}

void BM_OneFileBesideRcloneCopyto(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(enginebench::mebibytesFrom("MOXDESK_TRANSFER_BENCH_MIB", 1024))
                      << 20;
    engineBesideRclone(
        state,
        [size](const std::string& file) {
            enginebench::writePatternFile(file, size);
            return Tree{1, size};
        },
        true, FileTransfer);
}

void BM_LocalFolderBesideCpR(benchmark::State& state)
{
    EngineDesk desk;
    const Tree tree = writeSmallTree(desk.hostC("tree"), 10000);
    const std::string engineTarget = desk.hostC("by-engine");
    const std::string cpTarget = desk.hostC("by-cp");
    const protocol::Request request =
        protocol::uploadRequest(ReturnDatabank, LocalNode, "C:\\tree", LocalNode, "C:\\by-engine");
    desk.start();

    Pairs pairs;
    Pairs flushedPairs; // cp -r and then `sync -f`, since the engine ends with its copy on disk
    bool cpFirst = true;
    // The seconds of cp -r, and of cp -r with the flush of the file system after it.
    const auto timedCp = [&] {
        fs::remove_all(cpTarget);
        const auto start = Clock::now();
        if (enginebench::runQuietly({"cp", "-r", desk.hostC("tree"), cpTarget}) != 0)
            throw std::runtime_error("cp -r failed");
        const double copied = secondsSince(start);
        if (enginebench::runQuietly({"sync", "-f", cpTarget}) != 0)
            throw std::runtime_error("sync -f failed");
        return std::pair{copied, secondsSince(start)};
    };
    try {
        desk.waitGone(desk.request(protocol::listingRequest(ReturnDatabank, LocalNode, "C:\\")));
        for (auto _ : state) {
            std::pair<double, double> cpSeconds;
            if (cpFirst)
                cpSeconds = timedCp();
            const double engineSeconds = timedEngineCopy(desk, request, engineTarget, tree);
            if (!cpFirst)
                cpSeconds = timedCp();
            cpFirst = !cpFirst;
            state.SetIterationTime(engineSeconds);
            pairs.add(engineSeconds, cpSeconds.first);
            flushedPairs.add(engineSeconds, cpSeconds.second);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    flushedPairs.report(state, "cp_sync");
    pairs.report(state, "cp");
}

// Upload and download, each timed round by round.
void bothWays(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("download")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds());
}

BENCHMARK(BM_SmallFilesBesideRcloneCopy)->Apply(bothWays);
BENCHMARK(BM_LargeFilesBesideRcloneCopy)->Apply(bothWays);
BENCHMARK(BM_OneFileBesideRcloneCopyto)->Apply(bothWays);
BENCHMARK(BM_LocalFolderBesideCpR)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());

} // namespace

BENCHMARK_MAIN();

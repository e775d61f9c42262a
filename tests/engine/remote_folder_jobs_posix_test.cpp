// Folder jobs between node-a and the test's SSH server, through the real engine and rclone. POSIX
// only, as the server is.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/request_states.h"
#include "remote_engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProgram;

// Folder jobs between node-a and the machine, through the engine in this process (one daemon for the
// test) or the engine's own program where a job must be stopped from outside.
class FolderJobsOnAMachineTest : public InProcessRemoteEngineTest
{
  public:
    struct TreeFile
    {
        std::uintmax_t size;
        long long time;
        bool operator==(const TreeFile&) const = default;
    };
    using Tree = std::map<std::string, TreeFile>;

    // count files, each with bytes and a time of its own, in folders two deep below root; gives them.
    static Tree writeTree(const std::string& root, std::size_t count)
    {
        Tree tree;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name =
                "d" + std::to_string(i % 7) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i);
            const std::string contents = std::string(i % 50, 'x') + std::to_string(i);
            writeHost(root + "/" + name, contents);
            setModified(root + "/" + name, 1'600'000'000 + static_cast<long long>(i));
            tree[name] = {contents.size(), 1'600'000'000 + static_cast<long long>(i)};
        }
        return tree;
    }
    // The regular files below a host folder with their sizes and times.
    static Tree treeBelow(const std::string& root)
    {
        Tree tree;
        std::error_code gone;
        for (fs::recursive_directory_iterator entry(root, gone), end; !gone && entry != end;
             entry.increment(gone)) {
            if (entry->is_regular_file())
                tree[fs::relative(entry->path(), root).generic_string()] = {
                    entry->file_size(), modifiedOf(entry->path().string())};
        }
        return tree;
    }
    // The names below a host folder, at any depth, that are the engine's staging.
    static std::vector<std::string> stagingBelow(const std::string& root)
    {
        std::vector<std::string> names;
        std::error_code gone;
        for (fs::recursive_directory_iterator entry(root, gone), end; !gone && entry != end;
             entry.increment(gone)) {
            if (entry->path().filename().string().find("mox-part") != std::string::npos)
                names.push_back(fs::relative(entry->path(), root).generic_string());
        }
        return names;
    }
    // Nothing of a job is left on this host: the staging directory empty, no partial recorded.
    void expectNoHostStaging()
    {
        EXPECT_EQ(namesWith(hostC("mox/mox-engine.staging"), ""), std::vector<std::string>{});
        EXPECT_TRUE(!exists("mox/mox-engine.partials") || read("mox/mox-engine.partials").empty())
            << read("mox/mox-engine.partials");
    }
    // The last finished state's outcome of a folder job.
    protocol::JobOutcome lastOutcome()
    {
        const protocol::RequestStates seen = states();
        if (seen.requests.empty() || !seen.requests.back().job)
            return {};
        return *seen.requests.back().job;
    }
    // Answers one request; then a pass a minute later writes the states file as it ended.
    std::string job(const testsupport::Entries& entries)
    {
        const std::string said = answer(entries);
        m_clock.advance(60);
        m_engine->pass();
        return said;
    }
    static testsupport::Entries folderCopy(const std::string& fromNode, const std::string& fromPath,
                                           const std::string& toNode, const std::string& toPath,
                                           const std::string& overwrite = "")
    {
        testsupport::Entries entries{
            {"FromName", fromNode}, {"FromPath", fromPath}, {"ToName", toNode}, {"ToPath", toPath}};
        if (!overwrite.empty())
            entries.push_back({"Overwrite", overwrite});
        entries.push_back({"moxAction", "Copy"});
        return entries;
    }
};

// A nested folder of many small files goes up into a new folder and comes down again: every file
// with its size and time, no staging left on either side, and the finished state counts them all.
TEST_F(FolderJobsOnAMachineTest, ANestedFolderGoesUpAndComesDownWhole)
{
    constexpr std::size_t Files = 1000;
    const Tree tree = writeTree(nodeA("tree"), Files);
    fs::create_directories(nodeA("tree/empty/inner"));
    m_server->writeServedFile("up/.keep", "");
    const struct
    {
        const char* direction;
        testsupport::Entries request;
        std::string target, targetFolder;
    } steps[] = {
        {"upload", folderCopy("node-a", "C:\\tree", "node-s", "C:\\up\\tree"), served("up/tree"),
         served("up")},
        {"download", folderCopy("node-s", "C:\\up\\tree", "node-a", "C:\\down\\tree"), nodeA("down/tree"),
         nodeA("down")},
    };
    fs::create_directories(nodeA("down"));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.direction);
        const auto began = Clock::now();
        EXPECT_EQ(job(step.request), "");
        std::cout << "the " << step.direction << " of " << Files << " files took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()
                  << " ms\n";
        EXPECT_TRUE(treeBelow(step.target) == tree) << "files missing, cut short or with other times";
        EXPECT_TRUE(fs::is_directory(step.target + "/empty/inner")) << "an empty folder is missing";
        EXPECT_EQ(stagingBelow(step.targetFolder), std::vector<std::string>{});
        expectNoHostStaging();
        EXPECT_EQ(lastOutcome().copied, Files);
        EXPECT_EQ(lastOutcome().failed, 0u);
        // Again, without a choice: every file is there as it is at the source, none a conflict.
        EXPECT_EQ(job(step.request), "");
        EXPECT_EQ(lastOutcome().identical, Files);
        EXPECT_EQ(lastOutcome().copied, 0u);
    }
}

// Into a folder that holds other versions, up and down: without a choice the job fails before it
// writes and names the conflicts; with Older the older targets are replaced, a newer one stays, and a
// file new to the target arrives.
TEST_F(FolderJobsOnAMachineTest, OlderReplacesOnlyOlderTargetsAndNoChoiceRefusesBeforeWriting)
{
    constexpr long long Then = 1'600'000'000;
    // The source's file and the target's, each with its time: a and sub/c are older at the target,
    // b is newer there, new.txt stands only at the source.
    const struct
    {
        std::string name, source;
        long long sourceTime;
        std::string target;
        long long targetTime;
        std::string afterOlder;
    } files[] = {
        {"a.txt", "new a", Then + 100, "old a, longer", Then, "new a"},
        {"b.txt", "source b", Then, "newer b", Then + 100, "newer b"},
        {"sub/c.txt", "new c", Then + 100, "old c", Then, "new c"},
        {"new.txt", "new file", Then, "", 0, "new file"},
    };
    const struct
    {
        const char* direction;
        std::function<std::string(const std::string&)> sourceFile, targetFile;
        std::string fromNode, toNode;
        std::string targetFolder;
    } directions[] = {
        {"upload", [&](const std::string& name) { return nodeA("up/src/" + name); },
         [&](const std::string& name) { return served("up/src/" + name); }, "node-a", "node-s", served("up")},
        {"download", [&](const std::string& name) { return served("down/src/" + name); },
         [&](const std::string& name) { return nodeA("down/src/" + name); }, "node-s", "node-a",
         nodeA("down")},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.direction);
        for (const auto& file : files) {
            writeHost(d.sourceFile(file.name), file.source);
            setModified(d.sourceFile(file.name), file.sourceTime);
            if (!file.target.empty()) {
                writeHost(d.targetFile(file.name), file.target);
                setModified(d.targetFile(file.name), file.targetTime);
            }
        }
        m_server->handOver(served(""));
        const std::string folder = std::string("C:\\") + (d.fromNode == "node-a" ? "up" : "down") + "\\src";

        const std::string refused = job(folderCopy(d.fromNode, folder, d.toNode, folder));
        EXPECT_NE(refused.find("3 targets exist and differ from their sources"), std::string::npos)
            << refused;
        for (const char* conflict : {"src/a.txt", "src/b.txt", "src/sub/c.txt"})
            EXPECT_NE(refused.find(conflict), std::string::npos) << refused;
        EXPECT_EQ(lastOutcome().conflicts, 3u);
        for (const auto& file : files) {
            EXPECT_EQ(existsHost(d.targetFile(file.name)) ? readHost(d.targetFile(file.name)) : "",
                      file.target)
                << file.name << " changed though the job was refused";
        }
        EXPECT_EQ(stagingBelow(d.targetFolder), std::vector<std::string>{});

        EXPECT_EQ(job(folderCopy(d.fromNode, folder, d.toNode, folder, "Older")), "");
        for (const auto& file : files) {
            EXPECT_EQ(readHost(d.targetFile(file.name)), file.afterOlder) << file.name;
            EXPECT_EQ(modifiedOf(d.targetFile(file.name)),
                      file.afterOlder == file.source ? file.sourceTime : file.targetTime)
                << file.name;
        }
        EXPECT_EQ(lastOutcome().copied, 3u);
        EXPECT_EQ(lastOutcome().skipped, 1u);
        EXPECT_EQ(lastOutcome().failed, 0u);
        EXPECT_EQ(stagingBelow(d.targetFolder), std::vector<std::string>{});
        expectNoHostStaging();
    }
}

// Several sources of the machine, a file and a folder, come down into a local folder under their own
// names, also from different folders of the machine; a source that is missing fails the job before
// anything is written.
TEST_F(FolderJobsOnAMachineTest, SeveralSourcesOfAMachineComeDownIntoOneFolder)
{
    m_server->writeServedFile("d/one.txt", "one");
    m_server->writeServedFile("d/tree/two.txt", "two!");
    m_server->writeServedFile("d/tree/deep/three.txt", "three");
    m_server->writeServedFile("d/left.txt", "not named");
    setModified(served("d/tree/deep/three.txt"), 1'600'000'000);
    fs::create_directories(nodeA("into"));
    testsupport::Entries request{{"FromName", "node-s"},       {"FromPath", "C:\\d\\one.txt"},
                                 {"FromPath2", "C:\\d\\tree"}, {"ToName", "node-a"},
                                 {"ToPath", "C:\\into"},       {"moxAction", "Copy"}};
    EXPECT_EQ(job(request), "");
    const Tree arrived = treeBelow(nodeA("into"));
    EXPECT_EQ(arrived.size(), 3u) << testing::PrintToString(testsupport::namesIn(nodeA("into")));
    EXPECT_EQ(readHost(nodeA("into/one.txt")), "one");
    EXPECT_EQ(readHost(nodeA("into/tree/two.txt")), "two!");
    EXPECT_EQ(readHost(nodeA("into/tree/deep/three.txt")), "three");
    EXPECT_EQ(modifiedOf(nodeA("into/tree/deep/three.txt")), 1'600'000'000);
    EXPECT_EQ(lastOutcome().copied, 3u);
    expectNoHostStaging();

    // Sources in different folders of the machine.
    m_server->writeServedFile("e/other.txt", "other");
    fs::remove_all(nodeA("into"));
    fs::create_directories(nodeA("into"));
    request.insert(request.begin() + 3, {"FromPath3", "C:\\e\\other.txt"});
    EXPECT_EQ(job(request), "");
    EXPECT_EQ(treeBelow(nodeA("into")).size(), 4u);
    EXPECT_EQ(readHost(nodeA("into/other.txt")), "other");
    EXPECT_EQ(readHost(nodeA("into/tree/deep/three.txt")), "three");

    request[3] = {"FromPath3", "C:\\d\\missing"};
    fs::remove_all(nodeA("into"));
    fs::create_directories(nodeA("into"));
    const std::string said = job(request);
    EXPECT_NE(said.find("C:\\d\\missing on node-s does not exist"), std::string::npos) << said;
    EXPECT_EQ(testsupport::namesIn(nodeA("into")), std::vector<std::string>{});
    expectNoHostStaging();
}

// Names rclone's file lists would drop as comments go up and come down as they are; a name with a
// blank at either end (which the return databank reads trimmed) or a backslash (which no path of a
// node carries) is left out and counted, on either side, never sent under another name.
TEST_F(FolderJobsOnAMachineTest, HostileNamesArriveAsTheyAreOrAreLeftOutAndCounted)
{
    const std::vector<std::string> carried{"#a", ";b"};
    for (const std::string& name : carried) {
        m_server->writeServedFile("h/" + name, "machine's " + name);
        writeHost(nodeA("h/" + name), "node's " + name);
    }
    m_server->writeServedFile("h/ c ", "a blank at either end");
    writeHost(nodeA("h/ c "), "a blank at either end");
    m_server->writeServedFile("h/d\\e", "a backslash");
    m_server->writeServedFile("up/.keep", "");
    fs::create_directories(nodeA("down"));

    const struct
    {
        const char* direction;
        testsupport::Entries request;
        std::string arrived, bytesFrom;
        std::uint64_t leftOut;
    } folders[] = {
        {"upload", folderCopy("node-a", "C:\\h", "node-s", "C:\\up\\h"), served("up/h"), "node's ", 1},
        {"download", folderCopy("node-s", "C:\\h", "node-a", "C:\\down\\h"), nodeA("down/h"), "machine's ",
         2},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.direction);
        const std::string said = job(folder.request);
        EXPECT_NE(said.find("finished: 2 files copied, " + std::to_string(folder.leftOut) + " left out"),
                  std::string::npos)
            << said;
        EXPECT_EQ(testsupport::namesIn(folder.arrived), carried);
        for (const std::string& name : carried)
            EXPECT_EQ(readHost(folder.arrived + "/" + name), folder.bytesFrom + name);
        EXPECT_EQ(lastOutcome().copied, 2u);
        EXPECT_EQ(lastOutcome().leftOut, folder.leftOut);
    }
    expectNoHostStaging();

    // The same names as a selection of files, each a source of its own.
    m_server->writeServedFile("sel/.keep", "");
    fs::create_directories(nodeA("sel"));
    const struct
    {
        const char* direction;
        std::string fromNode, toNode;
        std::function<std::string(const std::string&)> arrived;
        std::string bytesFrom;
    } selections[] = {
        {"upload", "node-a", "node-s", [&](const std::string& name) { return served("sel/" + name); },
         "node's "},
        {"download", "node-s", "node-a", [&](const std::string& name) { return nodeA("sel/" + name); },
         "machine's "},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.direction);
        EXPECT_EQ(job({{"FromName", selection.fromNode},
                       {"FromPath", "C:\\h\\#a"},
                       {"FromPath2", "C:\\h\\;b"},
                       {"ToName", selection.toNode},
                       {"ToPath", "C:\\sel"},
                       {"moxAction", "Copy"}}),
                  "");
        for (const std::string& name : carried)
            EXPECT_EQ(existsHost(selection.arrived(name)) ? readHost(selection.arrived(name)) : "(missing)",
                      selection.bytesFrom + name);
        EXPECT_EQ(lastOutcome().copied, 2u);
    }
    EXPECT_EQ(stagingBelow(served("sel")), std::vector<std::string>{});
    expectNoHostStaging();
}

// A folder job into a folder that holds older versions, to be broken off half way: the source's
// folder big holds Files files of Size bytes, newer than the target's, whose files are small and old.
// Up: node-a's C:\big to the machine's C:\d\big; down: the machine's C:\big to node-a's C:\d\big.
class BrokenOffFolderJobTest : public FolderJobsOnAMachineTest
{
  public:
    static constexpr int Files = 48;
    static constexpr std::uintmax_t Size = 4u << 20;

    void SetUp() override
    {
        FolderJobsOnAMachineTest::SetUp();
        if (IsSkipped())
            return;
        for (int i = 0; i < Files; ++i) {
            const std::string name = "f" + std::to_string(i);
            for (const std::string& source : {nodeA("big/" + name), served("big/" + name)}) {
                writeHost(source, "");
                fs::resize_file(source, Size);
                setModified(source, 1'600'000'100);
            }
            for (const std::string& target : {served("d/big/" + name), nodeA("d/big/" + name)}) {
                writeHost(target, oldVersion(i));
                setModified(target, 1'600'000'000);
            }
        }
        m_server->handOver(served(""));
    }
    static std::string oldVersion(int i) { return "old version of f" + std::to_string(i); }
    // Request 1 copies big from one side into d of the other.
    void copyBig(bool up)
    {
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", up ? "node-a" : "node-s"},
                      {"FromPath", "C:\\big"},
                      {"ToName", up ? "node-s" : "node-a"},
                      {"ToPath", "C:\\d\\big"},
                      {"Overwrite", "Older"},
                      {"moxAction", "Copy"}});
    }
    std::string targetFolder(bool up) const { return up ? served("d") : nodeA("d"); }
    // Waits until the job writes files into its staging: on the machine up, in the engine's own down.
    bool sending(bool up, const std::function<bool()>& ended)
    {
        const auto until = Clock::now() + Generous;
        while (Clock::now() < until && !ended()) {
            if (!up && !treeBelow(hostC("mox/mox-engine.staging")).empty())
                return true;
            for (const std::string& name : stagingBelow(served("d"))) {
                if (up && !treeBelow(served("d/" + name)).empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Each target is its old version or the whole new one, never cut short. Gives how many are new.
    int expectOldOrWhole(bool up = true)
    {
        int whole = 0;
        for (int i = 0; i < Files; ++i) {
            const std::string target = targetFolder(up) + "/big/f" + std::to_string(i);
            if (existsHost(target) && fs::file_size(target) == Size) {
                ++whole;
                continue;
            }
            EXPECT_EQ(existsHost(target) ? readHost(target) : "(missing)", oldVersion(i)) << target;
        }
        return whole;
    }
};

// A cancel while the files are on their way into staging, up and down: every old version stays as it
// was, and neither the machine nor this host keeps any staging, while the engine runs on.
TEST_F(BrokenOffFolderJobTest, ACancelHalfWayLeavesTheOlderVersionsAndNoStaging)
{
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "upload" : "download");
        copyBig(up);
        ChildProgram engine = startEngine({});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(sending(up, [&] { return engine.waitFor(std::chrono::milliseconds(0)).has_value(); }))
            << "the job never began: " << read("mox/mox-engine.log");
        std::optional<std::uint64_t> running;
        const auto until = Clock::now() + Generous;
        while (!running && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (const protocol::RequestState& state : states().requests) {
                if (state.spoolNumber == "1" && state.phase == protocol::RequestPhase::Running)
                    running = state.id;
            }
        }
        ASSERT_TRUE(running) << "the job was not seen running";
        protocol::requestCancel(m_data, "C:\\mox\\mox-engine.cancel", *running);
        while (requestWaits("1") && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(requestWaits("1")) << "the cancel was not taken";
        // Looked at while the engine still runs: nothing of the job is left for a later start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(expectOldOrWhole(up), 0) << "a cancel during the transfer replaced targets";
        EXPECT_EQ(stagingBelow(served("d")), std::vector<std::string>{}) << read("mox/mox-engine.log");
        EXPECT_EQ(stagingBelow(nodeA("d")), std::vector<std::string>{});
        expectNoHostStaging();
        engine.stop();
        ASSERT_TRUE(engine.waitFor(Generous)) << "the engine did not stop";
    }
}

// rclone killed while it sends and the engine stopped at once, so that the job has no time to clear
// up: no file under a final name is cut short, and once the engine has started again no staging is
// left on either side.
TEST_F(BrokenOffFolderJobTest, RcloneKilledHalfWayLeavesNoCutShortFileAndTheNextStartClearsUp)
{
    m_engine = std::make_unique<engine::Engine>(m_data, engine::readEngineConfig(m_data), m_log, &m_link);
    copyBig(true);
    std::atomic<bool> ended = false;
    std::atomic<bool> stop = false;
    std::thread worker([&] {
        m_engine->pass([&] { return stop.load(); });
        ended = true;
    });
    const bool wasSending = sending(true, [&] { return ended.load(); });
    const std::optional<int> daemon = m_link.daemonProcessId();
    if (wasSending && daemon)
        ::kill(*daemon, SIGKILL);
    stop = true;
    worker.join();
    ASSERT_TRUE(wasSending) << "the upload never began: " << log();
    ASSERT_TRUE(daemon) << "no rclone daemon ran";
    const int wholeAfterKill = expectOldOrWhole();
    const std::vector<std::string> stagingLeft = stagingBelow(served("d"));
    std::cout << "rclone killed: " << wholeAfterKill << " targets replaced, " << stagingLeft.size()
              << " staging folders left for the next start\n";

    m_engine.reset();
    m_engine = std::make_unique<engine::Engine>(m_data, engine::readEngineConfig(m_data), m_log, &m_link);
    EXPECT_EQ(expectOldOrWhole(), wholeAfterKill);
    EXPECT_EQ(stagingBelow(served("d")), std::vector<std::string>{}) << log();
    expectNoHostStaging();
}

// The engine killed while it sends (rclone ends with it): the staging folder stays on the machine,
// recorded, with no file under a final name cut short; the next start removes it and says so.
TEST_F(BrokenOffFolderJobTest, TheNextStartRemovesTheStagingOfAKilledEngine)
{
    {
        copyBig(true);
        ChildProgram engine = startEngine({});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(sending(true, [&] { return engine.waitFor(std::chrono::milliseconds(0)).has_value(); }))
            << "the upload never began: " << read("mox/mox-engine.log");
        engine.kill();
        ASSERT_TRUE(engine.waitFor(Generous));
    }
    const std::vector<std::string> stagingLeft = stagingBelow(served("d"));
    ASSERT_EQ(stagingLeft.size(), 1u) << testing::PrintToString(stagingLeft);
    EXPECT_NE(read("mox/mox-engine.partials").find(stagingLeft.front()), std::string::npos)
        << read("mox/mox-engine.partials");
    EXPECT_EQ(expectOldOrWhole(), 0);
    // rclone went with the engine: nothing writes into the staging folder any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Tree staged = treeBelow(served("d/" + stagingLeft.front()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(treeBelow(served("d/" + stagingLeft.front())) == staged) << "something still writes";

    fs::remove(hostC("mox/in/1"));
    ChildProgram again = startEngine({"--once"});
    ASSERT_TRUE(again.waitFor(Generous)) << "the engine did not end";
    EXPECT_EQ(stagingBelow(served("d")), std::vector<std::string>{}) << read("mox/mox-engine.log");
    EXPECT_NE(read("mox/mox-engine.log")
                  .find("removed the staging folder C:\\d\\" + stagingLeft.front() +
                        " on node-s of an earlier copy to C:\\d\\big"),
              std::string::npos)
        << read("mox/mox-engine.log");
    EXPECT_EQ(expectOldOrWhole(), 0);
    expectNoHostStaging();
}

// A folder under another name: up and down into a new folder, and within the machine into a new
// folder and into one that holds an older version.
TEST_F(FolderJobsOnAMachineTest, AFolderArrivesUnderAnotherName)
{
    const Tree tree = writeTree(nodeA("tree"), 20);
    writeTree(served("m/tree"), 20);
    m_server->writeServedFile("m/older/d0/e0/f0", "old");
    setModified(served("m/older/d0/e0/f0"), 1'500'000'000);
    m_server->handOver(served("m"));
    const struct
    {
        const char* what;
        std::string fromNode, fromPath, toNode, toPath, arrived;
    } cases[] = {
        {"upload", "node-a", "C:\\tree", "node-s", "C:\\m\\up", served("m/up")},
        {"download", "node-s", "C:\\m\\tree", "node-a", "C:\\down", nodeA("down")},
        {"within the machine", "node-s", "C:\\m\\tree", "node-s", "C:\\m\\copy", served("m/copy")},
        {"within the machine, over an older version", "node-s", "C:\\m\\tree", "node-s", "C:\\m\\older",
         served("m/older")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(job(folderCopy(c.fromNode, c.fromPath, c.toNode, c.toPath, "Older")), "");
        EXPECT_TRUE(treeBelow(c.arrived) == tree) << testing::PrintToString(testsupport::namesIn(c.arrived));
        EXPECT_EQ(lastOutcome().copied, tree.size());
    }
    EXPECT_EQ(stagingBelow(served("m")), std::vector<std::string>{});
    EXPECT_EQ(stagingBelow(nodeA("")), std::vector<std::string>{});
    expectNoHostStaging();
}

} // namespace
} // namespace enginetest

// The real engine against a real SSH server. POSIX only: the link to remote machines and the test's
// SSH server are built for Linux only so far, so Windows has no remote machines to reach.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/partial_files.h"
#include "engine/rclone_link.h"
#include "engine_fixture.h"
#include "engine_program.h"
#include "platform/clock.h"
#include "protocol/request_states.h"
#include "remote_engine_fixture.h"
#include "tests/support/fifos.h"
#include "tests/support/host_helpers.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/sftp_server.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProgram;

// bytes of a file of its own: each eight bytes hold the file's mark and their own offset, so that a
// block lost, doubled or sent to the wrong file shows.
std::string markedBytes(std::uint64_t mark, std::size_t bytes)
{
    std::string text(bytes, '\0');
    for (std::uint64_t offset = 0; offset + 8 <= bytes; offset += 8) {
        const std::uint64_t word = mark << 48 | offset;
        std::memcpy(text.data() + offset, &word, 8);
    }
    return text;
}

TEST_F(RemoteEngineProcessTest, EveryActionOnARealMachine)
{
    m_server->writeServedFile("d/there.txt", "bytes from the machine");
    writeHost(nodeA("here.txt"), "bytes from node-a");
    setModified(nodeA("here.txt"), 1600000000);

    EXPECT_EQ(once({{"ToName", "node-s"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}}), "");
    EXPECT_EQ(returnedValue("File1"), "there.txt") << read("mox/ret");
    EXPECT_EQ(returnedValue("ByteSize1"), "22");

    EXPECT_EQ(once({{"FromName", "node-a"},
                    {"FromPath", "C:\\here.txt"},
                    {"ToName", "node-s"},
                    {"ToPath", "C:\\d\\up.txt"},
                    {"moxAction", "Copy"}}),
              "");
    EXPECT_EQ(readHost(served("d/up.txt")), "bytes from node-a");
    EXPECT_EQ(modifiedOf(served("d/up.txt")), 1600000000);
    // Staged as a further name of node-a's file, which is gone again with the transfer.
    EXPECT_EQ(fs::hard_link_count(nodeA("here.txt")), 1u);
    EXPECT_EQ(modifiedOf(nodeA("here.txt")), 1600000000);
    EXPECT_EQ(once({{"FromName", "node-s"},
                    {"FromPath", "C:\\d\\there.txt"},
                    {"ToName", "node-a"},
                    {"ToPath", "C:\\down.txt"},
                    {"moxAction", "Copy"}}),
              "");
    EXPECT_EQ(readHost(nodeA("down.txt")), "bytes from the machine");
    EXPECT_NE(once({{"FromName", "node-a"},
                    {"FromPath", "C:\\down.txt"},
                    {"ToName", "node-s"},
                    {"ToPath", "C:\\d\\there.txt"},
                    {"moxAction", "Compare"}})
                  .find("sizes 22 and 22 bytes (the same)"),
              std::string::npos);
    EXPECT_EQ(once({{"ToName", "node-s"},
                    {"FromPath", "C:\\d\\up.txt"},
                    {"ToPath", "C:\\d\\moved.txt"},
                    {"moxAction", "Rename"}}),
              "");
    EXPECT_EQ(once({{"ToName", "node-s"}, {"ToPath", "C:\\d\\there.txt"}, {"moxAction", "Delete"}}), "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(served("d")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"moved.txt"});

    nodeFile(m_server->wrongKnownHosts());
    const std::string text =
        once({{"ToName", "node-s"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}});
    EXPECT_NE(text.find("does not match the known-hosts file " + m_server->wrongKnownHosts()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("node-s"), std::string::npos) << text;
}

// A folder on the machine goes with everything beneath it; links inside are never followed, so what
// they lead to outside the drive stays, as does the folder a link at the name itself leads to. The
// drive is C:\\drive of the served directory, and C:\\outside beside it stands for everything else.
TEST_F(RemoteEngineProcessTest, AFolderIsDeletedWholeAndNoLinkLeadsTheDeletionOut)
{
    const std::string nodes = read("mox/nodes/node-s");
    const std::string drive = "Drive C=" + m_server->servedDirectory();
    write("mox/nodes/node-s", nodes.substr(0, nodes.find(drive)) + drive + "/drive" +
                                  nodes.substr(nodes.find(drive) + drive.size()));
    const auto outsideIntact = [&](const std::string& what) {
        EXPECT_EQ(readHost(served("outside/victim.txt")), "victim") << what;
        EXPECT_EQ(readHost(served("outside/folder/inner.txt")), "inner") << what;
    };
    const struct
    {
        std::string what, toPath;
        std::vector<std::pair<std::string, std::string>> links; // target beneath the served directory, link
        std::string message;                                    // part of it; empty: deleted whole
    } cases[] = {
        {"nested folders", "C:\\tree", {}, ""},
        {"links inside to the outside",
         "C:\\tree",
         {{"outside/victim.txt", "drive/tree/sub/to-file"},
          {"outside/folder", "drive/tree/sub/deeper/to-folder"}},
         "the folder C:\\tree on node-s could not be deleted whole"},
        {"the folder itself a link", "C:\\link", {{"outside/folder", "drive/link"}}, "no folder of its own"},
        {"the drive's own folder", "C:\\", {}, "C: on node-s is the drive's own folder"},
    };
    for (const auto& c : cases) {
        fs::remove_all(served("drive"));
        m_server->writeServedFile("outside/victim.txt", "victim");
        m_server->writeServedFile("outside/folder/inner.txt", "inner");
        m_server->writeServedFile("drive/tree/a.txt", "a");
        m_server->writeServedFile("drive/tree/sub/b.txt", "b");
        m_server->writeServedFile("drive/tree/sub/deeper/c.txt", "c");
        fs::create_directories(served("drive/tree/empty"));
        for (const auto& [target, link] : c.links)
            fs::create_symlink(served(target), served(link));
        m_server->handOver(served("drive"));

        const std::string text = once({{"ToName", "node-s"}, {"ToPath", c.toPath}, {"moxAction", "Delete"}});

        outsideIntact(c.what);
        if (c.message.empty()) {
            EXPECT_EQ(text, "") << c.what;
            EXPECT_FALSE(fs::exists(served("drive/tree"))) << c.what;
        } else {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        }
    }
}

// The machine makes one folder only where none of that name stands and the folder above does;
// what it would make silently (the folders on the way) or take as done (a folder standing there) is
// refused in words first.
TEST_F(RemoteEngineProcessTest, ANewFolderOnARealMachine)
{
    m_server->writeServedFile("d/file.txt", "a file");
    m_server->writeServedFile("d/folder/inner.txt", "inner");
    fs::create_directory_symlink("folder", served("d/to-folder"));
    fs::create_symlink("gone", served("d/dangling"));
    const struct
    {
        std::string what, toPath, expected;
    } cases[] = {
        {"a file stands there", "C:\\d\\file.txt", "C:\\d\\file.txt on node-s exists already"},
        {"a folder stands there", "C:\\d\\folder", "C:\\d\\folder on node-s exists already"},
        {"a link to a folder stands there", "C:\\d\\to-folder", "exists already"},
        {"a link to nothing stands there", "C:\\d\\dangling", "exists already"},
        {"the folder above is missing", "C:\\d\\missing\\new", "the folder holding C:\\d\\missing\\new"},
        {"the folder above is a file", "C:\\d\\file.txt\\new", "the folder holding"},
        {"a name no listing carries", "C:\\d\\ends=", "could not be shown in a listing"},
        {"a name that is not UTF-8", "C:\\d\\\xff", "it is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            once({{"ToName", "node-s"}, {"ToPath", c.toPath}, {"moxAction", "Make_Directory"}});
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(served("d")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "file.txt", "folder", "to-folder"})) << "nothing was made";
    EXPECT_EQ(readHost(served("d/file.txt")), "a file");
    EXPECT_EQ(readHost(served("d/folder/inner.txt")), "inner");

    EXPECT_EQ(
        once({{"ToName", "node-s"}, {"ToPath", "C:\\d\\folder\\made"}, {"moxAction", "Make_Directory"}}), "");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(served("d/folder/made"))));
    EXPECT_TRUE(fs::is_empty(served("d/folder/made")));
    EXPECT_EQ(readHost(served("d/folder/inner.txt")), "inner");
}

// A new folder sent to the machine arrives whole: its files with their times, its empty folders
// (which no file carries along), and no staging folder beside it.
TEST_F(RemoteEngineProcessTest, AFolderUploadedArrivesWithItsEmptyFolders)
{
    writeHost(nodeA("tree/a.txt"), "alpha");
    writeHost(nodeA("tree/sub/deeper/c.txt"), "charlie");
    fs::create_directories(nodeA("tree/empty"));
    fs::create_directories(nodeA("tree/sub/empty inside"));
    setModified(nodeA("tree/sub/deeper/c.txt"), 1600000000);
    fs::create_directories(served("d"));
    m_server->handOver(served("d"));

    EXPECT_EQ(once({{"FromName", "node-a"},
                    {"FromPath", "C:\\tree"},
                    {"ToName", "node-s"},
                    {"ToPath", "C:\\d\\copy"},
                    {"moxAction", "Copy"}}),
              "");

    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(served("d")))
        names.push_back(fs::relative(entry.path(), served("d")).generic_string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"copy", "copy/a.txt", "copy/empty", "copy/sub", "copy/sub/deeper",
                                        "copy/sub/deeper/c.txt", "copy/sub/empty inside"}));
    EXPECT_EQ(readHost(served("d/copy/sub/deeper/c.txt")), "charlie");
    EXPECT_EQ(modifiedOf(served("d/copy/sub/deeper/c.txt")), 1600000000);
}

// What keeps a node from signing in is told apart: a key file the engine cannot read, no key at all
// to offer, or a key the machine refuses.
TEST_F(RemoteEngineProcessTest, WhyNoKeySignsInIsToldApart)
{
    const std::string machine =
        "node node-s (" + m_server->user() + "@127.0.0.1:" + std::to_string(m_server->port()) + ")";
    const std::string missing = m_server->localDirectory() + "/missing_key";
    const std::string directory = m_server->localDirectory();
    const struct
    {
        const char* what;
        std::string keyFile;
        std::vector<std::string> variables;
        std::string said;
    } cases[] = {
        {"missing key file",
         missing,
         {},
         "the key file " + missing + " of " + machine + " is missing or unreadable"},
        {"a directory for a key file",
         directory,
         {},
         "node-s: the key file " + directory + " is not a regular file; the node is not used"},
        {"no key file and no agent",
         "",
         {},
         "no key offered to " + machine + ": no Key File in its node file, no SSH agent"},
        {"no key file and an agent that is gone",
         "",
         {"SSH_AUTH_SOCK=" + m_server->localDirectory() + "/agent.sock"},
         "no key offered to " + machine + ": no Key File in its node file, no SSH agent"},
        {"a key the machine refuses",
         m_server->refusedKey(),
         {},
         machine + " refused the key " + m_server->refusedKey()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nodeFile(m_server->knownHosts(), c.keyFile);
        const std::string text =
            once({{"ToName", "node-s"}, {"ToPath", "C:\\"}, {"moxAction", "Call_Directory"}}, c.variables);
        EXPECT_EQ(text, "Listing of C:\\ on node-s failed: " + c.said);
    }
}

// The engine's daemon keeps a machine's connection for as long as it runs; an edit of the known-hosts
// file counts at the next request of the same engine all the same.
TEST_F(RemoteEngineProcessTest, AnEditOfTheKnownHostsFileCountsAtTheNextRequest)
{
    const std::string knownHosts = m_server->localDirectory() + "/known_hosts";
    writeHost(knownHosts, "");
    nodeFile(knownHosts);
    m_server->writeServedFile("d/there.txt", "x");
    platform::SystemClock clock;
    engine::RcloneLink link(clock, engine::hostRcloneSettings());
    engine::Engine engine(m_data, engine::readEngineConfig(m_data), m_log, &link);
    const auto listing = [&] {
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-s"},
                      {"ToPath", "C:\\d"},
                      {"moxAction", "Call_Directory"}});
        engine.pass();
        return returnedValue("MSGBOX_Text");
    };
    EXPECT_NE(listing().find("the known-hosts file " + knownHosts), std::string::npos);

    std::ofstream(knownHosts, std::ios::app) << readHost(m_server->knownHosts());
    EXPECT_EQ(listing(), "");
    EXPECT_EQ(returnedValue("File1"), "there.txt");

    writeHost(knownHosts, readHost(m_server->wrongKnownHosts()));
    EXPECT_NE(listing().find("does not match the known-hosts file " + knownHosts), std::string::npos);
}

TEST_F(RemoteEngineProcessTest, TermDuringARemoteCopyStopsWithinSecondsAndLeavesTheTarget)
{
    {
        std::ofstream source(nodeA("big.bin"));
    }
    fs::resize_file(nodeA("big.bin"), 1ull << 30);
    m_server->writeServedFile("d/target.bin", "old target");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromName", "node-a"},
                  {"FromPath", "C:\\big.bin"},
                  {"ToName", "node-s"},
                  {"ToPath", "C:\\d\\target.bin"},
                  {"Overwrite", "Yes"},
                  {"moxAction", "Copy"}});
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    // Under way once the hidden partial stands on the machine.
    const std::string partial = served("d/" + engine::PartialFiles::partialName("target.bin", 0));
    const auto until = Clock::now() + Generous;
    while (!existsHost(partial) && Clock::now() < until && !engine.waitFor(std::chrono::milliseconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(existsHost(partial)) << "the upload never began: " << read("mox/mox-engine.log");
    engine.stop();
    const auto status = engine.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the engine did not stop within seconds";
    EXPECT_EQ(readHost(served("d/target.bin")), "old target");
    EXPECT_TRUE(requestWaits("1"));
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

// Uploads into one folder run side by side, never more of them than the settings allow: of eight
// uploads with four at once for the engine and for the machine, the states file, read again and
// again while they run, never shows more than four running, and shows more than one; every file
// arrives whole.
TEST_F(RemoteEngineProcessTest, EightUploadsRunAtMostFourAtOnce)
{
    fourAtOnce();
    m_server->writeServedFile("d/.keep", "");
    constexpr int Uploads = 8;
    constexpr std::size_t Size = 64u << 20;
    for (int i = 1; i <= Uploads; ++i) {
        const std::string number = std::to_string(i);
        writeHost(nodeA("up" + number + ".bin"), markedBytes(i, Size));
        uploadRequest(number, "up" + number + ".bin");
    }
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    // Watched until the states file shows them all over: a state is written a moment after its answer.
    const auto allOver = [](const protocol::RequestStates& seen) {
        return seen.requests.size() == Uploads &&
               std::all_of(seen.requests.begin(), seen.requests.end(),
                           [](const auto& state) { return protocol::isFinished(state.phase); });
    };
    const auto began = Clock::now();
    std::size_t most = 0;
    protocol::RequestStates seen = states();
    while (!allOver(seen) && Clock::now() < began + Generous &&
           !engine.waitFor(std::chrono::milliseconds(0))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = states();
        most = std::max<std::size_t>(
            most, std::count_if(seen.requests.begin(), seen.requests.end(), [](const auto& state) {
                return state.phase == protocol::RequestPhase::Running;
            }));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    std::cout << Uploads << " uploads of 64 MiB took " << took.count() << " ms, at most " << most
              << " seen running at once\n";
    ASSERT_TRUE(allOver(seen)) << "the uploads did not end: " << read("mox/mox-engine.log");
    EXPECT_LE(most, 4u);
    EXPECT_GE(most, 2u) << "the uploads ran one after another";
    for (const protocol::RequestState& state : seen.requests)
        EXPECT_EQ(state.phase, protocol::RequestPhase::Done) << state.spoolNumber << ": " << state.reason;
    for (int i = 1; i <= Uploads; ++i) {
        const std::string name = "up" + std::to_string(i) + ".bin";
        EXPECT_FALSE(requestWaits(std::to_string(i))) << name;
        ASSERT_TRUE(existsHost(served("d/" + name))) << name << " did not arrive";
        EXPECT_EQ(fs::file_size(served("d/" + name)), Size) << name;
        EXPECT_TRUE(readHost(served("d/" + name)) == markedBytes(i, Size)) << name << " differs";
    }
    EXPECT_EQ(namesWith(served("d"), "mox-part"), std::vector<std::string>{});
    EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
    engine.stop();
    EXPECT_TRUE(engine.waitFor(Generous)) << "the engine did not stop";
}

// A stop ends every upload under way at once: four uploads, each sending its staged file to the
// machine, and the engine is gone within a second or so of the stop; neither the machine nor the
// staging directory keeps a partial file, and every request waits.
TEST_F(RemoteEngineProcessTest, TermStopsEveryRunningUploadAtOnce)
{
    fourAtOnce();
    m_server->writeServedFile("d/.keep", "");
    const std::vector<std::string> numbers{"1", "2", "3", "4"};
    for (const std::string& number : numbers) {
        const std::string noSparseFile = makeSparseFile(nodeA("big" + number + ".bin"), 256u << 20);
        if (!noSparseFile.empty())
            GTEST_SKIP() << noSparseFile;
        uploadRequest(number, "big" + number + ".bin");
    }
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    // Under way once the states file shows all four running and one of them at least is sending: its
    // hidden partial stands on the machine. The others may still be staging their files; they are
    // given a second to start sending too, too short for one upload to end.
    const auto allRunning = [&] {
        std::vector<std::string> running = runningRequests();
        std::sort(running.begin(), running.end());
        return running == numbers;
    };
    const auto sendingNow = [&] { return namesWith(served("d"), "mox-part").size(); };
    const auto until = Clock::now() + Generous;
    while (!(allRunning() && sendingNow() > 0) && Clock::now() < until &&
           !engine.waitFor(std::chrono::milliseconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(allRunning()) << "the uploads did not all run at once: " << read("mox/mox-engine.log");
    ASSERT_GT(sendingNow(), 0u) << "no upload was sending: " << read("mox/mox-engine.log");
    const auto firstSending = Clock::now();
    while (sendingNow() < numbers.size() && Clock::now() < firstSending + std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t sending = sendingNow();

    const auto stopped = Clock::now();
    engine.stop();
    const auto status = engine.waitFor(Generous);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
    ASSERT_TRUE(status) << "the engine did not stop";
    std::cout << "the engine ended " << took.count() << " ms after the stop, with 4 uploads running, "
              << sending << " of them sending\n";
    // One second is the aim; the margin is for a loaded machine.
    EXPECT_LE(took, std::chrono::seconds(3));
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(namesWith(served("d"), "big"), std::vector<std::string>{})
        << "a partial or a target is left: " << read("mox/mox-engine.log");
    EXPECT_EQ(namesWith(hostC("mox/mox-engine.staging"), ""), std::vector<std::string>{});
    for (const std::string& number : numbers)
        EXPECT_TRUE(requestWaits(number)) << number;
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

// A machine cannot hold a download or fill the disk, and what it does is answered in words, not left
// waiting to do it again at the next start. An entry without end (a link to /dev/zero, which it lists
// as empty) stops once more bytes stand in staging than the entry had when it was looked at, and the
// answer names the file; a read it stalls (a FIFO nothing writes) fails once no byte has moved for
// the cluster's No Progress Seconds, and the answer names the node. Nothing is left in staging or in
// the node.
TEST_F(RemoteEngineProcessTest, AMachineThatServesWithoutEndOrStallsIsAnsweredInWords)
{
    const std::string node =
        "node node-s (" + m_server->user() + "@127.0.0.1:" + std::to_string(m_server->port()) + ")";
    const struct
    {
        const char* name;
        bool stalls; // a FIFO; else a link to /dev/zero
        std::chrono::seconds least, most;
        std::string message;
    } cases[] = {
        {"endless", false, std::chrono::seconds(0), std::chrono::seconds(10),
         "the file C:\\endless on node-s grew past the 0 bytes it had when the transfer began"},
        {"stalled", true, std::chrono::seconds(5), std::chrono::seconds(10),
         node + " moved no byte of C:\\stalled on node-s for 5 seconds"},
    };
    write("mox/settings", "Describtion=local-pc\r\nNo Progress Seconds=5\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stalls) {
            stalledEntry(c.name);
        } else {
            fs::create_symlink("/dev/zero", served(c.name));
            m_server->handOver(served(c.name));
        }
        downloadRequest(c.name);
        const auto began = Clock::now();
        ChildProgram engine = startEngine({"--once"});
        // The most the staging directory held, looked at while the engine runs.
        std::uintmax_t staged = 0;
        while (!engine.waitFor(std::chrono::milliseconds(5)) && Clock::now() < began + Generous)
            staged = std::max(staged, bytesIn(hostC("mox/mox-engine.staging")));
        ASSERT_TRUE(engine.waitFor(std::chrono::milliseconds(0))) << "the engine did not end";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        std::cout << "the download of " << c.name << " failed after " << took.count() << " ms, with at most "
                  << staged / 1024 << " KiB staged\n";
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
        // A limit far above what a transfer stopped within a poll writes, far below a disk.
        EXPECT_LT(staged, std::uintmax_t{1} << 30);
        EXPECT_FALSE(requestWaits("1"));
        const std::string text = returnedValue("MSGBOX_Text");
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_FALSE(existsHost(nodeA(c.name)));
        EXPECT_EQ(namesWith(hostC("mox/mox-engine.staging"), ""), std::vector<std::string>{});
    }
}

// A cancel and a stop end a download the machine stalls within two seconds (rclone's own stop of the
// job does not end it: the engine ends rclone and starts it again). A cancel deletes the request; a
// stop leaves it waiting, as every stop does, and the engine has ended.
TEST_F(RemoteEngineProcessTest, CancelAndStopEndAStalledDownloadWithinTwoSeconds)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        const std::string name = cancel ? "stalled-a" : "stalled-b";
        stalledEntry(name);
        downloadRequest(name);
        ChildProgram engine = startEngine({});
        ASSERT_TRUE(engine.started());
        // Stalled once it has run a second.
        std::vector<protocol::RequestState> running;
        const auto until = Clock::now() + Generous;
        while (running.empty() && Clock::now() < until && !engine.waitFor(std::chrono::milliseconds(0))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (const protocol::RequestState& state : states().requests) {
                if (state.phase == protocol::RequestPhase::Running)
                    running.push_back(state);
            }
        }
        ASSERT_EQ(running.size(), 1u) << "the download never ran: " << read("mox/mox-engine.log");
        std::this_thread::sleep_for(std::chrono::seconds(1));

        const auto asked = Clock::now();
        if (cancel) {
            protocol::requestCancel(m_data, "C:\\mox\\mox-engine.cancel", running[0].id);
            while (requestWaits("1") && Clock::now() < asked + Generous)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            engine.stop();
            ASSERT_TRUE(engine.waitFor(Generous)) << "the engine did not stop";
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::cout << "a stalled download ended " << took.count() << " ms after its "
                  << (cancel ? "cancel" : "stop") << "\n";
        // Two seconds is the promise; the margin is for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(3)) << read("mox/mox-engine.log");
        EXPECT_EQ(requestWaits("1"), !cancel);
        EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
        EXPECT_FALSE(existsHost(nodeA(name)));
        if (cancel) {
            engine.stop();
            ASSERT_TRUE(engine.waitFor(Generous)) << "the engine did not stop";
        }
        EXPECT_EQ(namesWith(hostC("mox/mox-engine.staging"), ""), std::vector<std::string>{});
        fs::remove(hostC("mox/in/1"));
    }
}

// A stop ends the engine within two seconds also while a listing waits on a machine that takes the
// connection and never says a word; the listing stays waiting for the next start.
TEST_F(RemoteEngineProcessTest, AStopEndsTheEngineWhileAListingWaitsOnASilentMachine)
{
    testsupport::LoopbackListener silent;
    write("mox/nodes/node-q", "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(silent.port()) +
                                  "\r\nUser=" + m_server->user() + "\r\nKey File=" + m_server->clientKey() +
                                  "\r\nKnown Hosts File=" + m_server->knownHosts() + "\r\nDrive C=/srv\r\n");
    write("mox/ret", "");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-q"},
                  {"ToPath", "C:\\"},
                  {"moxAction", "Call_Directory"}});
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    const auto until = Clock::now() + Generous;
    const auto logged = [&] { return exists("mox/mox-engine.log") ? read("mox/mox-engine.log") : ""; };
    while (logged().find("request 1 ") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_FALSE(engine.waitFor(std::chrono::milliseconds(0))) << logged();
    ASSERT_TRUE(requestWaits("1")) << "the listing did not wait: " << logged();

    const auto asked = Clock::now();
    engine.stop();
    ASSERT_TRUE(engine.waitFor(Generous)) << "the engine did not stop";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    std::cout << "the engine ended " << took.count() << " ms after the stop, with a listing waiting\n";
    EXPECT_LT(took, std::chrono::seconds(3)) << read("mox/mox-engine.log");
    EXPECT_TRUE(requestWaits("1"));
    EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
}

// Names that are not plain text, each in its own folder on both sides: listed, downloaded, uploaded,
// copied on the machine and copied locally by the engine in this process (one daemon for them all).
// A name whose bytes the transfer program can carry arrives byte for byte; one it cannot (not
// UTF-8) is left out of the listing and counted, and refused in words rather than sent under another
// name.
class NameBytesTest : public InProcessRemoteEngineTest
{
  public:
    std::string copy(const std::string& fromNode, const std::string& fromPath, const std::string& toNode,
                     const std::string& toPath)
    {
        return answer({{"FromName", fromNode},
                       {"FromPath", fromPath},
                       {"ToName", toNode},
                       {"ToPath", toPath},
                       {"Overwrite", "Yes"},
                       {"moxAction", "Copy"}});
    }
    // The listed names of a directory, in order.
    std::vector<std::string> listed(const std::string& node, const std::string& directory)
    {
        const std::string said =
            answer({{"ToName", node}, {"ToPath", directory}, {"moxAction", "Call_Directory"}});
        EXPECT_EQ(said, "") << directory;
        std::vector<std::string> names;
        for (int n = 1; !returnedValue("File" + std::to_string(n)).empty(); ++n)
            names.push_back(returnedValue("File" + std::to_string(n)));
        return names;
    }
    // The bytes of a host file, or a note that it is missing.
    static std::string contentsOf(const std::string& hostPath)
    {
        return existsHost(hostPath) ? readHost(hostPath) : "(missing)";
    }
};

const struct NameCase
{
    const char* what;
    std::string name;
    bool carried; // the transfer program carries its bytes
} nameCases[] = {
    {"bytes that are no UTF-8", "bad\xFF\xFE.txt", false},
    {"a Latin-1 letter", "caf\xE9.txt", false},
    {"250 bytes", std::string(246, 'n') + ".txt", true},
    {"255 bytes, the longest name", std::string(251, 'm') + ".txt", true},
    {"a right-to-left override", "rtl\xE2\x80\xAEtxt.exe", true},
    {"a line separator", "line\xE2\x80\xA8next.txt", true},
    {"a zero-width space", "zero\xE2\x80\x8Bwidth.txt", true},
    {"C1 controls", "c1\xC2\x85next\xC2\x9B.txt", true},
    {"a replacement character of its own", "real\xEF\xBF\xBD.txt", true},
};

TEST_F(NameBytesTest, NamesAreListedAndCopiedByteForByteOrRefusedInWords)
{
    int folder = 0;
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.what);
        const std::string dir = "n" + std::to_string(++folder);
        const std::string contents = std::string("contents of ") + c.what;
        m_server->writeServedFile(dir + "/" + c.name, contents);
        m_server->writeServedFile(dir + "-up/.keep", "");
        m_server->writeServedFile(dir + "-copy/.keep", "");
        writeHost(nodeA(dir + "/" + c.name), contents);
        writeHost(nodeA(dir + "-down/.keep"), "");
        writeHost(nodeA(dir + "-copy/.keep"), "");
        const std::string remote = "C:\\" + dir + "\\" + c.name;

        const std::vector<std::string> names = listed("node-s", "C:\\" + dir);
        const std::string downloaded = copy("node-s", remote, "node-a", "C:\\" + dir + "-down\\" + c.name);
        const std::string uploaded =
            copy("node-a", "C:\\" + dir + "\\" + c.name, "node-s", "C:\\" + dir + "-up\\" + c.name);
        const std::string copiedThere = copy("node-s", remote, "node-s", "C:\\" + dir + "-copy\\" + c.name);
        EXPECT_EQ(copy("node-a", "C:\\" + dir + "\\" + c.name, "node-a", "C:\\" + dir + "-copy\\" + c.name),
                  "");
        EXPECT_EQ(testsupport::namesIn(nodeA(dir + "-copy")), (std::vector<std::string>{".keep", c.name}));
        EXPECT_EQ(contentsOf(nodeA(dir + "-copy/" + c.name)), contents);
        EXPECT_EQ(listed("node-a", "C:\\" + dir), std::vector<std::string>{c.name});

        if (c.carried) {
            EXPECT_EQ(names, std::vector<std::string>{c.name});
            EXPECT_EQ(downloaded, "");
            EXPECT_EQ(uploaded, "");
            EXPECT_EQ(copiedThere, "");
            EXPECT_EQ(testsupport::namesIn(nodeA(dir + "-down")),
                      (std::vector<std::string>{".keep", c.name}));
            EXPECT_EQ(contentsOf(nodeA(dir + "-down/" + c.name)), contents);
            for (const std::string& target : {dir + "-up", dir + "-copy"}) {
                EXPECT_EQ(testsupport::namesIn(served(target)), (std::vector<std::string>{".keep", c.name}))
                    << target;
                EXPECT_EQ(contentsOf(served(target + "/" + c.name)), contents) << target;
            }
            continue;
        }
        EXPECT_EQ(names, std::vector<std::string>{}) << "never shown under another name";
        EXPECT_NE(log().find("listing of C:\\" + dir + " on node-s left out 1 entry"), std::string::npos)
            << log();
        const std::string refusal = "cannot be passed to node node-s exactly: it is not UTF-8";
        for (const std::string& said : {downloaded, uploaded, copiedThere})
            EXPECT_NE(said.find(refusal), std::string::npos) << said;
        EXPECT_EQ(testsupport::namesIn(nodeA(dir + "-down")), std::vector<std::string>{".keep"});
        EXPECT_EQ(testsupport::namesIn(served(dir + "-up")), std::vector<std::string>{".keep"});
        EXPECT_EQ(testsupport::namesIn(served(dir + "-copy")), std::vector<std::string>{".keep"});
    }
}

// A name that is not UTF-8 beside the name the transfer program would make of it (U+FFFD for the
// byte): the listing shows the real one once, with its own size; a download of that name gets the
// real one; an upload of the other, with Overwrite, is refused and replaces nothing.
TEST_F(NameBytesTest, ANameThatCannotBeCarriedNeverLandsOnAnother)
{
    const std::string real = "a\xEF\xBF\xBD.txt";
    const std::string other = "a\xFF.txt";
    m_server->writeServedFile("d/" + real, "the real one");
    m_server->writeServedFile("d/" + other, "the other, longer one");
    writeHost(nodeA(other), "a local file");
    writeHost(nodeA("down/.keep"), "");

    EXPECT_EQ(listed("node-s", "C:\\d"), std::vector<std::string>{real});
    EXPECT_EQ(returnedValue("ByteSize1"), "12");
    EXPECT_NE(log().find("listing of C:\\d on node-s left out 1 entry"), std::string::npos) << log();

    EXPECT_EQ(copy("node-s", "C:\\d\\" + real, "node-a", "C:\\down\\" + real), "");
    EXPECT_EQ(contentsOf(nodeA("down/" + real)), "the real one");

    EXPECT_NE(copy("node-a", "C:\\" + other, "node-s", "C:\\d\\" + other).find("is not UTF-8"),
              std::string::npos);
    EXPECT_EQ(testsupport::namesIn(served("d")), (std::vector<std::string>{real, other}));
    EXPECT_EQ(contentsOf(served("d/" + real)), "the real one");
    EXPECT_EQ(contentsOf(served("d/" + other)), "the other, longer one");
}

} // namespace
} // namespace enginetest

/*
 * Tests engine::RcloneLink against a real SFTP server from the test support code, covering
 * listings, stat, single-file copies, named-file jobs, moves, removes, and the RemoteFailure kind
 * and message each failure gives. One server is shared by each suite, and its folders are emptied
 * before every test. Each test builds machines from that server's port, user, key and known-hosts
 * file, then checks the results by reading the served and local directories directly. Daemon tests
 * read /proc for the rclone process the link starts on first use. Thread tests drive one link from
 * several threads, using latches, atomics and stop hooks to time overlaps and stops.
 */
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <latch>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include "engine/rc_client.h"
#include "engine/rclone_link.h"
#include "engine/request_failure.h"
#include "platform/loopback.h"
#include "tests/support/fifos.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/sftp_server.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using Kind = engine::RemoteFailure::Kind;
using testsupport::TempPrefix;

constexpr std::int64_t aTime = 1700000000; // 2023-11-14, whole seconds as SFTP keeps them

// Sets the access and modification times to the same whole-second value. The ASSERT only returns
// from this helper, so a failed utime is recorded while the calling test goes on.
void setTime(const std::string& path, std::int64_t seconds)
{
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Converts the file clock's time to the system clock and counts whole seconds since the epoch, so
// the result compares directly with aTime and with the values setTime passes to utime.
std::int64_t timeOf(const std::string& path)
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
}

// Frees a reader blocked in opening the FIFO at path, if one is: the server's reader of a stalled
// copy waits there for ever.
void releaseStalledReader(const std::string& path)
{
    // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it open, so
    // this never blocks. When a reader is waiting, the open lets it through, and the close then
    // gives it end of file.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
}

// Deterministic test bytes. The i * 131 term repeats every 256 bytes, and the i / 977 term shifts
// it by one every 977 bytes, so a block copied to the wrong offset still differs. For example,
// byte 1 is 131 and byte 977 is (127987 + 1) & 0xff = 244.
std::string bytesOfSize(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return bytes;
}

// The environment variables of a running process, read as root or as its owner may.
std::string procFile(int pid, const char* name)
{
    // Reads the whole file in binary, so the NUL separators of cmdline and environ survive. A
    // process that no longer exists gives an empty string because the stream never opens.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A transfer of a table of them, and where its result is found.
struct TransferStep
{
    // Label used in failure messages to tell the table's rows apart.
    const char* direction;
    engine::TransferEnd from;
    engine::TransferEnd to;
    // The path read back after the step to compare bytes and time.
    std::string result;
};

// Fixture for every suite here: it owns the shared server pointer, the default machine "node-s",
// path helpers for the served and local sides, and a link built with the host's rclone settings.
class RcloneLinkTest : public ::testing::Test
{
  protected:
    // One server serves every test of a suite: each start made four keys and started sshd, a tenth
    // of a second per test. Each test starts from empty folders.
    static void SetUpTestSuite()
    {
        // The server is made only when SFTP tests can run. Otherwise s_server stays null and SetUp
        // skips each test before using it.
        if (testsupport::sftpSkipReason().empty())
            s_server = new testsupport::SftpServer;
    }
    static void TearDownTestSuite()
    {
        // Deleting null is a no-op, so this also covers suites where no server was made.
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // The skip reason is checked again per test, so no test reaches m_server when the suite
        // made no server.
        const std::string reason = testsupport::sftpSkipReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        m_server = s_server;
        // Empty folders at the start are what lets tests expect served() to list nothing after
        // their own files are gone.
        m_server->emptyFolders();
        // "node-s" is the node name that messages are later checked to begin with.
        m_machine = machineNamed("node-s");
    }

    // Every machine points at the same loopback server and differs only by node name. Tests then
    // change a single field, such as key, known hosts or port, to provoke one failure.
    engine::RemoteMachine machineNamed(const std::string& node) const
    {
        return {node,
                "127.0.0.1",
                m_server->port(),
                m_server->user(),
                m_server->clientKey(),
                m_server->knownHosts()};
    }
    // The default empty name gives the served directory itself with a trailing slash, which tests
    // use to list the root.
    std::string served(const std::string& name = "") const
    {
        return m_server->servedDirectory() + "/" + name;
    }
    std::string local(const std::string& name) const { return m_server->localDirectory() + "/" + name; }

    // The failure a call gives, or a test failure when it succeeds.
    template <typename Call> engine::RemoteFailure failureOf(Call&& call)
    {
        try {
            call();
        } catch (const engine::RemoteFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "the call succeeded";
        return engine::RemoteFailure(Kind::Other, "");
    }

    // Shared by the derived suites as well. Each suite's SetUpTestSuite and TearDownTestSuite
    // create and delete a server through it in turn.
    static inline testsupport::SftpServer* s_server = nullptr;
    testsupport::SftpServer* m_server = nullptr;
    engine::RemoteMachine m_machine;
    platform::SystemClock m_clock;
    // Declared after m_clock, so the clock is already constructed when the link is built from it.
    engine::RcloneLink m_link{m_clock, engine::hostRcloneSettings()};
};

TEST_F(RcloneLinkTest, ListingGivesNamesKindsSizesAndTimes)
{
    // Writing dir/sub/inner creates the folder sub, so the listing holds three files and one
    // directory.
    m_server->writeServedFile("dir/report.txt", "twelve bytes");
    m_server->writeServedFile("dir/sub/inner", "x");
    m_server->writeServedFile("dir/empty", "");
    m_server->writeServedFile("dir/with space, comma:colon", "abc");
    // Times are set after all writes, because writing inner later would change the modification
    // time of sub.
    for (const char* name : {"dir/report.txt", "dir/sub", "dir/empty", "dir/with space, comma:colon"})
        setTime(served(name), aTime);

    std::vector<engine::ListingEntry> entries = m_link.list(m_machine, served("dir"));
    // Sorted by name because the listing's order is not relied on. Byte order puts "empty",
    // "report.txt", "sub" and "with space, comma:colon" in the order of expected.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // Asserted rather than expected, so the loop below can index expected by the listing's
    // positions.
    ASSERT_EQ(entries.size(), 4u);
    const struct
    {
        const char* name;
        bool isDirectory;
        std::uint64_t size;
    } expected[] = {{"empty", false, 0},
                    {"report.txt", false, 12},
                    {"sub", true, 0},
                    {"with space, comma:colon", false, 3}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory) << expected[i].name;
        EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(entries[i].modifiedSeconds, aTime) << expected[i].name;
    }
}

// rclone makes U+FFFD of each byte of a name that is not UTF-8, in its answers and in the paths it is
// given: a listed name it mangled is marked lost unless a file of that very name exists, and a path
// that is not UTF-8 is refused before it could reach the file whose name holds U+FFFD.
TEST_F(RcloneLinkTest, NamesThatAreNotUtf8AreNeverTakenForOthers)
{
    // A valid UTF-8 name holding "real". Its listed entry must be the only one with this name that
    // is not marked lost, and its size of 4 identifies it.
    const std::string real = "a\xEF\xBF\xBD.txt";
    m_server->writeServedFile("d/" + real, "real");
    m_server->writeServedFile("d/a\xFF.txt", "mangled a");
    m_server->writeServedFile("d/b\xFE.txt", "mangled b");
    m_server->writeServedFile("d/plain.txt", "plain");

    std::vector<engine::ListingEntry> entries = m_link.list(m_machine, served("d"));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 4u);
    // Counts entries that carry the real name and are not marked lost. Exactly one must, or a
    // mangled name was taken for the real file.
    const auto kept = std::count_if(entries.begin(), entries.end(), [&](const engine::ListingEntry& entry) {
        return entry.name == real && !entry.nameLost;
    });
    EXPECT_EQ(kept, 1);
    // Every other entry is checked both ways. plain.txt must not be marked lost, and each of the
    // remaining three must be, whatever name it was listed under.
    for (const engine::ListingEntry& entry : entries) {
        if (entry.name == real && !entry.nameLost)
            EXPECT_EQ(entry.size, 4u) << "the real file's facts";
        else
            EXPECT_EQ(entry.nameLost, entry.name != "plain.txt") << entry.name;
    }

    // A path holding a byte that is not valid UTF-8. Each call below must be refused with "is not
    // UTF-8" before anything on the server or locally is touched.
    const std::string bad = served("d/a\xFF.txt");
    const struct
    {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"stat", [&] { m_link.stat(m_machine, bad); }},
        {"list", [&] { m_link.list(m_machine, served("d\xFF")); }},
        {"remove", [&] { m_link.remove(m_machine, bad); }},
        {"move away", [&] { m_link.move(m_machine, bad, served("d/moved.txt")); }},
        {"move onto", [&] { m_link.move(m_machine, served("d/plain.txt"), bad); }},
        {"upload",
         [&] {
             m_link.copy({nullptr, local("up.txt")}, {&m_machine, bad}, {});
         }},
        {"download",
         [&] {
             m_link.copy({&m_machine, bad}, {nullptr, local("down.txt")}, {});
         }},
        {"download to a local name that is not UTF-8",
         [&] {
             m_link.copy({&m_machine, served("d/plain.txt")}, {nullptr, local("down\xFF.txt")}, {});
         }},
    };
    // The upload source exists, so the upload case can only fail because of its target path.
    TempPrefix::writeFile(local("up.txt"), "uploaded");
    for (const auto& c : calls) {
        const engine::RemoteFailure failure = failureOf(c.call);
        EXPECT_NE(std::string(failure.what()).find("is not UTF-8"), std::string::npos)
            << c.what << ": " << failure.what();
        // Read after every refused call: the files whose names the refused paths could be mistaken
        // for keep their bytes, and no moved or downloaded file appears.
        EXPECT_EQ(TempPrefix::readFile(served("d/" + real)), "real") << c.what;
        EXPECT_EQ(TempPrefix::readFile(served("d/plain.txt")), "plain") << c.what;
        EXPECT_FALSE(TempPrefix::fileExists(served("d/moved.txt"))) << c.what;
        EXPECT_FALSE(TempPrefix::fileExists(local("down.txt"))) << c.what;
    }
}

TEST_F(RcloneLinkTest, AMissingDirectoryIsNotFoundAndNamesTheNode)
{
    // A listing of a folder that does not exist must be NotFound and carry the machine's node
    // name.
    const engine::RemoteFailure failure = failureOf([&] { m_link.list(m_machine, served("missing")); });
    EXPECT_EQ(failure.kind(), Kind::NotFound);
    EXPECT_NE(std::string(failure.what()).find("node-s"), std::string::npos) << failure.what();
}

// The daemon's answer to a listing is read up to a bound: one larger is refused, naming the bound,
// and not read further.
TEST_F(RcloneLinkTest, AListingAnswerOverTheBoundIsRefusedNamingIt)
{
    engine::RcloneSettings settings = engine::hostRcloneSettings();
    // 4 * 1024 = 4096 bytes, shown in the message as "4 KiB". Two short names stay under it, while
    // sixty names of about forty bytes, plus each entry's other fields, are meant to go past it.
    settings.listingAnswerLimit = 4 * 1024;
    engine::RcloneLink link(m_clock, settings);
    m_server->writeServedFile("few/a.txt", "a");
    m_server->writeServedFile("few/b.txt", "b");
    for (int i = 0; i < 60; ++i)
        m_server->writeServedFile("many/a file with a name of some length " + std::to_string(i), "x");

    EXPECT_EQ(link.list(m_machine, served("few")).size(), 2u);
    const engine::RemoteFailure failure = failureOf([&] { link.list(m_machine, served("many")); });
    EXPECT_EQ(failure.kind(), Kind::ListingTooLarge);
    EXPECT_NE(std::string(failure.what()).find("4 KiB"), std::string::npos) << failure.what();
    // The same link lists again after the refusal, so an oversized answer leaves it usable.
    EXPECT_EQ(link.list(m_machine, served("few")).size(), 2u) << "the link goes on after a refusal";
}

TEST_F(RcloneLinkTest, StatGivesTheEntryOrNothing)
{
    m_server->writeServedFile("a/file.txt", "12345");
    setTime(served("a/file.txt"), aTime);

    // stat gives the entry for a file or folder, and an empty optional when the entry or its
    // parent is missing, without throwing.
    const std::optional<engine::ListingEntry> file = m_link.stat(m_machine, served("a/file.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "file.txt");
    EXPECT_FALSE(file->isDirectory);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->modifiedSeconds, aTime);

    const std::optional<engine::ListingEntry> directory = m_link.stat(m_machine, served("a"));
    ASSERT_TRUE(directory);
    EXPECT_TRUE(directory->isDirectory);

    EXPECT_FALSE(m_link.stat(m_machine, served("a/missing")));
    EXPECT_FALSE(m_link.stat(m_machine, served("missing/file.txt")));
}

TEST_F(RcloneLinkTest, CopiesInEveryDirectionKeepBytesAndTimesAndReportProgress)
{
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, large enough for several progress reports and not a
    // multiple of a power of two.
    const std::string content = bytesOfSize(3 * 1024 * 1024 + 17);
    TempPrefix::writeFile(local("source.bin"), content);
    setTime(local("source.bin"), aTime);
    // A second node on the same server stands for another machine.
    const engine::RemoteMachine other = machineNamed("node-t");

    // The steps form a chain: each step's source is the previous step's result, so the order
    // matters. The last step reads bytes that passed through all four hops, including between the
    // two nodes node-s and node-t on the same server.
    const TransferStep steps[] = {
        {"local to remote", {nullptr, local("source.bin")}, {&m_machine, served("up.bin")}, served("up.bin")},
        {"remote to remote",
         {&m_machine, served("up.bin")},
         {&other, served("across.bin")},
         served("across.bin")},
        {"within one machine",
         {&m_machine, served("across.bin")},
         {&m_machine, served("within.bin")},
         served("within.bin")},
        {"remote to local", {&other, served("within.bin")}, {nullptr, local("down.bin")}, local("down.bin")},
    };
    for (const auto& step : steps) {
        std::vector<engine::TransferProgress> reports;
        engine::WorkHooks hooks;
        hooks.progress = [&](const engine::TransferProgress& progress) { reports.push_back(progress); };
        m_link.copy(step.from, step.to, hooks);

        // Compared with EXPECT_TRUE so a mismatch does not print three megabytes.
        EXPECT_TRUE(TempPrefix::readFile(step.result) == content) << step.direction;
        // The source's time must survive every hop, not only the first.
        EXPECT_EQ(timeOf(step.result), aTime) << step.direction;
        ASSERT_FALSE(reports.empty()) << step.direction;
        // The last report must show every byte done and the full total, and no report may count
        // more than the file holds.
        EXPECT_EQ(reports.back().bytesDone, content.size()) << step.direction;
        EXPECT_EQ(reports.back().bytesTotal, content.size()) << step.direction;
        for (const engine::TransferProgress& report : reports)
            EXPECT_LE(report.bytesDone, content.size()) << step.direction;
    }
}

TEST_F(RcloneLinkTest, ACopyReplacesATargetOfTheSameSizeAndTime)
{
    // rclone takes a target of the same size and time for the same file unless told otherwise.
    TempPrefix::writeFile(local("new.txt"), "new content");
    // "new content" and "old content" are both 11 bytes and get the same time below, so only the
    // bytes differ.
    m_server->writeServedFile("target.txt", "old content");
    setTime(local("new.txt"), aTime);
    setTime(served("target.txt"), aTime);

    m_link.copy({nullptr, local("new.txt")}, {&m_machine, served("target.txt")}, {});
    EXPECT_EQ(TempPrefix::readFile(served("target.txt")), "new content");
}

TEST_F(RcloneLinkTest, AStoppedCopyRemovesItsTargetAndThrowsWorkStopped)
{
    // A sparse source: large enough that the copy is still running when the stop comes.
    {
        // Creates an empty file, which resize_file then extends to 4 << 30 = 4294967296 bytes. The
        // extension is a hole, so no disk space is written.
        std::ofstream sparse(local("large.bin"), std::ios::binary);
    }
    fs::resize_file(local("large.bin"), std::uintmax_t{4} << 30);

    bool progressSeen = false;
    engine::WorkHooks hooks;
    hooks.progress = [&](const engine::TransferProgress& progress) {
        // Once any byte is reported, stopRequested answers true, so the stop always comes after
        // the copy has started moving data.
        progressSeen |= progress.bytesDone > 0;
    };
    hooks.stopRequested = [&] { return progressSeen; };
    EXPECT_THROW(m_link.copy({nullptr, local("large.bin")}, {&m_machine, served("large.bin")}, hooks),
                 engine::WorkStopped);
    // The stopped copy's partial target is gone. The following listing of the root must then be
    // empty, because nothing else was written there.
    EXPECT_FALSE(TempPrefix::fileExists(served("large.bin")));
    // The link goes on working after a stop.
    EXPECT_TRUE(m_link.list(m_machine, served()).empty());
}

TEST_F(RcloneLinkTest, AFailedCopyIsToldAsTheSourcesFailure)
{
    // A missing remote source gives NotFound, and no local target is created.
    const engine::RemoteFailure failure = failureOf([&] {
        m_link.copy({&m_machine, served("missing.bin")}, {nullptr, local("down.bin")}, {});
    });
    EXPECT_EQ(failure.kind(), Kind::NotFound);
    EXPECT_FALSE(TempPrefix::fileExists(local("down.bin")));
}

TEST_F(RcloneLinkTest, MoveRenamesAndReplacesTheTarget)
{
    // Both files get the same time, so replacing to.txt cannot rest on size or time.
    m_server->writeServedFile("from.txt", "moved");
    m_server->writeServedFile("to.txt", "stale");
    setTime(served("from.txt"), aTime);
    setTime(served("to.txt"), aTime);

    m_link.move(m_machine, served("from.txt"), served("to.txt"));
    EXPECT_FALSE(TempPrefix::fileExists(served("from.txt")));
    EXPECT_EQ(TempPrefix::readFile(served("to.txt")), "moved");
    // from.txt no longer exists after the move, so moving it again must be NotFound.
    EXPECT_EQ(failureOf([&] { m_link.move(m_machine, served("from.txt"), served("again.txt")); }).kind(),
              Kind::NotFound);
}

TEST_F(RcloneLinkTest, RemoveDeletesAFile)
{
    // kept.txt shows that remove deletes only the named file, and a second remove of the same file
    // is NotFound.
    m_server->writeServedFile("gone.txt", "x");
    m_server->writeServedFile("kept.txt", "x");
    m_link.remove(m_machine, served("gone.txt"));
    EXPECT_FALSE(TempPrefix::fileExists(served("gone.txt")));
    EXPECT_TRUE(TempPrefix::fileExists(served("kept.txt")));
    EXPECT_EQ(failureOf([&] { m_link.remove(m_machine, served("gone.txt")); }).kind(), Kind::NotFound);
}

TEST_F(RcloneLinkTest, ConnectionFailuresAreClassifiedAndNameTheNode)
{
    // Three machines, each with one field changed: a known-hosts file pinning another key, a key
    // the server refuses, and a port from freeLoopbackPort, on which the test expects to be
    // Unreachable.
    engine::RemoteMachine changedKey = machineNamed("node-changed");
    changedKey.knownHostsFile = m_server->wrongKnownHosts();
    engine::RemoteMachine refusedKey = machineNamed("node-refused");
    refusedKey.keyFile = m_server->refusedKey();
    engine::RemoteMachine closedPort = machineNamed("node-closed");
    closedPort.port = platform::freeLoopbackPort();

    const struct
    {
        // A reference member bound to the locals above, which outlive the array.
        const engine::RemoteMachine& machine;
        Kind kind;
    } cases[] = {
        {changedKey, Kind::HostKeyMismatch},
        {refusedKey, Kind::AuthenticationRefused},
        {closedPort, Kind::Unreachable},
    };
    for (const auto& c : cases) {
        const engine::RemoteFailure failure = failureOf([&] { m_link.list(c.machine, served()); });
        const std::string said = failure.what();
        EXPECT_EQ(failure.kind(), c.kind) << said;
        // Each message begins with the node name followed by ": " and holds no '{' character.
        EXPECT_TRUE(said.starts_with(c.machine.node + ": ")) << said;
        EXPECT_EQ(said.find('{'), std::string::npos) << said;
    }
    // A failing machine does not spoil the link for a working one.
    EXPECT_TRUE(m_link.list(m_machine, served()).empty());
}

// What keeps a key from being offered is told before rclone is asked, and apart from a key the
// machine refuses.
TEST_F(RcloneLinkTest, AKeyThatCannotBeOfferedIsToldWithoutAskingRclone)
{
    // Removes SSH_AUTH_SOCK from the daemon's environment, so for the machine with an empty key
    // file no agent can offer a key.
    engine::RcloneSettings settings = engine::hostRcloneSettings();
    std::erase_if(settings.environment,
                  [](const std::string& variable) { return variable.starts_with("SSH_AUTH_SOCK="); });
    engine::RemoteMachine missing = machineNamed("node-missing");
    missing.keyFile = local("missing_key");
    engine::RemoteMachine directory = machineNamed("node-directory");
    // A directory given as the key file is expected as kind Other, unlike a missing file, which is
    // KeyFileUnusable.
    directory.keyFile = m_server->localDirectory();
    engine::RemoteMachine agent = machineNamed("node-agent");
    // An empty key file leaves only an agent, and none is in the environment.
    agent.keyFile = "";
    const struct
    {
        const engine::RemoteMachine& machine;
        Kind kind;
    } cases[] = {{missing, Kind::KeyFileUnusable}, {directory, Kind::Other}, {agent, Kind::NoKeyOffered}};

    engine::RcloneLink link(m_clock, settings);
    for (const auto& c : cases) {
        const engine::RemoteFailure failure = failureOf([&] { link.list(c.machine, served()); });
        EXPECT_EQ(failure.kind(), c.kind) << failure.what();
        EXPECT_TRUE(std::string(failure.what()).starts_with(c.machine.node + ": ")) << failure.what();
    }
    // No daemon was started, so all three refusals came from the link's own checks.
    EXPECT_FALSE(link.daemonProcessId());

    // An agent named but gone is rclone's to find.
    settings.environment.push_back("SSH_AUTH_SOCK=" + local("agent.sock"));
    engine::RcloneLink gone(m_clock, settings);
    EXPECT_EQ(failureOf([&] { gone.list(agent, served()); }).kind(), Kind::NoKeyOffered);
    EXPECT_TRUE(gone.daemonProcessId());
}

// A key or known-hosts file that rclone would read without end (a device), wait on (a FIFO), or take
// from another user is refused naming it, without asking rclone and without waiting.
TEST_F(RcloneLinkTest, KeyAndKnownHostsFilesThatAreNoSmallPrivateFilesAreRefusedNamingThem)
{
    // The bad files: a FIFO, a key of 64 * 1024 + 1 = 65537 bytes, and a known-hosts copy with
    // write permission added for others.
    const std::string fifo = local("fifo");
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const std::string large = local("large_key");
    TempPrefix::writeFile(large, std::string(64 * 1024 + 1, 'k'));
    const std::string shared = local("shared_known_hosts");
    fs::copy_file(m_machine.knownHostsFile, shared, fs::copy_options::overwrite_existing);
    fs::permissions(shared, fs::perms::others_write, fs::perm_options::add);
    const struct
    {
        bool key;
        std::string path, problem;
    } cases[] = {
        {true, "/dev/zero", "is not a regular file"},  {true, fifo, "is not a regular file"},
        {true, large, "is larger than 64 KiB"},        {false, fifo, "is not a regular file"},
        {false, "/dev/zero", "is not a regular file"}, {false, shared, "may be written by other users"},
    };
    engine::RcloneLink link(m_clock, engine::hostRcloneSettings());
    for (const auto& c : cases) {
        engine::RemoteMachine machine = m_machine;
        (c.key ? machine.keyFile : machine.knownHostsFile) = c.path;
        const engine::RemoteFailure failure = failureOf([&] { link.list(machine, served()); });
        // The whole message is compared, for example "node-s: the key file /dev/zero is not a
        // regular file; the node is not used".
        EXPECT_EQ(std::string(failure.what()), machine.node + ": the " +
                                                   (c.key ? "key file " : "known-hosts file ") + c.path +
                                                   " " + c.problem + "; the node is not used");
    }
    // No daemon ever started, so each case was refused without rclone reading the file and without
    // waiting on the FIFO or device.
    EXPECT_FALSE(link.daemonProcessId()) << "rclone was asked";
}

// rclone keeps a machine's connection, made with the known-hosts file as it read it then, for as long
// as the daemon runs; an edit of the file counts at the next call all the same.
TEST_F(RcloneLinkTest, AnEditOfTheKnownHostsFileCountsAtTheNextCall)
{
    // A private known-hosts file the test can edit. Starting empty, it pins no key, so the first
    // listing is a HostKeyMismatch.
    engine::RemoteMachine machine = m_machine;
    machine.knownHostsFile = local("known_hosts");
    TempPrefix::writeFile(machine.knownHostsFile, "");
    EXPECT_EQ(failureOf([&] { m_link.list(machine, served()); }).kind(), Kind::HostKeyMismatch);

    // Appends the right key. The listing must now succeed, so the link saw the edit although the
    // daemon still runs.
    std::ofstream(machine.knownHostsFile, std::ios::app) << TempPrefix::readFile(m_server->knownHosts());
    EXPECT_TRUE(m_link.list(machine, served()).empty());

    // Another key pinned in its place, in a file of the same length.
    TempPrefix::writeFile(machine.knownHostsFile, TempPrefix::readFile(m_server->wrongKnownHosts()));
    EXPECT_EQ(failureOf([&] { m_link.list(machine, served()); }).kind(), Kind::HostKeyMismatch);
    // A copy's ends are checked too.
    TempPrefix::writeFile(local("up.txt"), "x");
    // The upload's target machine is checked too, and the refused copy leaves no file on the
    // server.
    EXPECT_EQ(failureOf([&] {
                  m_link.copy({nullptr, local("up.txt")}, {&machine, served("up.txt")}, {});
              }).kind(),
              Kind::HostKeyMismatch);
    EXPECT_FALSE(TempPrefix::fileExists(served("up.txt")));

    // Removing and copying gives a new file in place of the old. Listing with it must work again.
    fs::remove(machine.knownHostsFile);
    fs::copy_file(m_server->knownHosts(), machine.knownHostsFile);
    EXPECT_NO_THROW(m_link.list(machine, served()));
    // Machines checked against other files keep working throughout.
    EXPECT_NO_THROW(m_link.list(m_machine, served()));
}

TEST_F(RcloneLinkTest, ValuesWithSeparatorsAndQuotesReachRcloneWhole)
{
    // A directory name and file names holding commas, colons, quotes, equals signs and spaces. The
    // listing succeeds and shows seen.txt only if each value reached rclone whole.
    const std::string strange = m_server->localDirectory() + "/k,e:y\"'=s";
    fs::create_directories(strange);
    fs::copy_file(m_server->clientKey(), strange + "/id, \"key\"");
    fs::copy_file(m_server->knownHosts(), strange + "/known':hosts");
    engine::RemoteMachine machine = m_machine;
    machine.keyFile = strange + "/id, \"key\"";
    machine.knownHostsFile = strange + "/known':hosts";
    m_server->writeServedFile("seen.txt", "x");

    const std::vector<engine::ListingEntry> entries = m_link.list(machine, served());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "seen.txt");
}

// Each case appends to one field text that, if read as extra parameters, would point at the good
// known-hosts file or change the host, user or key. Every case must still throw.
TEST_F(RcloneLinkTest, HostileValuesCannotAddParameters)
{
    // Each machine pins a wrong host key; a value that could add the right known-hosts file (or
    // override the host, user or key) would let the call succeed.
    const std::string good = m_server->knownHosts();
    const std::string key = m_server->clientKey();
    const std::string user = m_server->user();
    const struct
    {
        const char* field;
        std::string value;
    } cases[] = {
        {"user", user + "\",known_hosts_file=\"" + good},
        {"user", user + "',known_hosts_file='" + good},
        {"user", user + ",known_hosts_file=" + good},
        {"user", user + "\":/"},
        {"keyFile", key + "\",known_hosts_file=\"" + good},
        {"keyFile", key + "\"\",known_hosts_file=\"\"" + good},
        {"host", "127.0.0.1\",known_hosts_file=\"" + good},
        {"host", "127.0.0.1,known_hosts_file=" + good},
    };
    for (const auto& c : cases) {
        engine::RemoteMachine machine = m_machine;
        machine.knownHostsFile = m_server->wrongKnownHosts();
        // Chooses the field to overwrite by comparing the name from the table.
        std::string& field = std::string(c.field) == "user"      ? machine.user
                             : std::string(c.field) == "keyFile" ? machine.keyFile
                                                                 : machine.host;
        field = c.value;
        EXPECT_THROW(m_link.list(machine, served()), engine::RemoteFailure) << c.field << " = " << c.value;
    }
}

// An empty subclass, so the daemon tests run as their own suite with their own server.
class RcloneDaemonTest : public RcloneLinkTest
{
};

TEST_F(RcloneDaemonTest, TheDaemonRunsOnlyFromFirstUseToTheLinksEnd)
{
    // Kept outside the scope so it can be checked after the link is destroyed.
    int pid = 0;
    {
        engine::RcloneLink link(m_clock, engine::hostRcloneSettings());
        EXPECT_FALSE(link.daemonProcessId());
        link.list(m_machine, served());
        ASSERT_TRUE(link.daemonProcessId());
        pid = *link.daemonProcessId();
        // comm holds the process name followed by a newline.
        EXPECT_EQ(procFile(pid, "comm"), "rclone\n");
    }
    // Ended and reaped: nothing is left under its number.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(RcloneDaemonTest, CredentialsTravelInTheEnvironmentOnly)
{
    m_link.list(m_machine, served());
    const int pid = *m_link.daemonProcessId();
    const std::string commandLine = procFile(pid, "cmdline");
    const std::string environment = procFile(pid, "environ");

    // Scans environ's NUL-separated entries for name=. For "A=1\0B=2\0" and name "B", it skips
    // "A=1", starts at 4, and returns "2". It returns an empty string when no entry matches.
    const auto variable = [&](const std::string& name) {
        std::size_t start = 0;
        while (start < environment.size()) {
            const std::size_t end = std::min(environment.find('\0', start), environment.size());
            const std::string entry = environment.substr(start, end - start);
            if (entry.starts_with(name + "="))
                return entry.substr(name.size() + 1);
            start = end + 1;
        }
        return std::string();
    };
    const std::string user = variable("RCLONE_RC_USER");
    const std::string password = variable("RCLONE_RC_PASS");
    // The lengths are lower bounds on the generated credentials. The checks below show that
    // neither credential, nor an rc-pass option, appears on the command line.
    EXPECT_GE(user.size(), 16u);
    EXPECT_GE(password.size(), 32u);
    EXPECT_EQ(variable("RCLONE_CONFIG"), "/dev/null");
    EXPECT_EQ(commandLine.find(password), std::string::npos);
    EXPECT_EQ(commandLine.find(user), std::string::npos);
    EXPECT_EQ(commandLine.find("rc-pass"), std::string::npos);
    EXPECT_NE(commandLine.find(std::string("127.0.0.1:")), std::string::npos);

    // Each start makes new ones.
    engine::RcloneLink second(m_clock, engine::hostRcloneSettings());
    second.list(m_machine, served());
    EXPECT_EQ(procFile(*second.daemonProcessId(), "environ").find(password), std::string::npos);
}

TEST_F(RcloneDaemonTest, TheDaemonRefusesCallsWithoutItsCredentials)
{
    m_link.list(m_machine, served());
    const std::string commandLine = procFile(*m_link.daemonProcessId(), "cmdline");
    const std::size_t address = commandLine.find("127.0.0.1:");
    ASSERT_NE(address, std::string::npos);
    const int port = std::stoi(commandLine.substr(address + 10));

    engine::RcClient stranger(port, "someone", "guess");
    const nlohmann::json listing = {{"fs", "/"}, {"remote", "etc"}};
    // Wrong credentials give 401 both for a listing and for a no-op call.
    EXPECT_EQ(stranger.call("operations/list", listing, std::chrono::seconds(10)).status, 401);
    EXPECT_EQ(stranger.call("rc/noop", nlohmann::json::object(), std::chrono::seconds(10)).status, 401);
}

TEST_F(RcloneDaemonTest, ADaemonThatDiedIsStartedAgain)
{
    m_link.list(m_machine, served());
    const int first = *m_link.daemonProcessId();
    // After SIGKILL, this polls up to 200 times 10 ms (2 s) for the link to notice the death and
    // report no daemon.
    kill(first, SIGKILL);
    for (int wait = 0; wait < 200 && m_link.daemonProcessId(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    m_server->writeServedFile("after.txt", "x");
    // The next call starts a new daemon, and its listing sees the file written since. The process
    // number must differ from the killed one.
    EXPECT_EQ(m_link.list(m_machine, served()).size(), 1u);
    ASSERT_TRUE(m_link.daemonProcessId());
    EXPECT_NE(*m_link.daemonProcessId(), first);
}

// A daemon that dies during a copy takes the copy with it: the next daemon numbers its own calls as
// jobs from 1, and its answer about the copy's number is about another job, never the copy's success.
TEST_F(RcloneDaemonTest, ACopyWhoseDaemonDiesFailsRatherThanEndingCutShort)
{
    // 512 << 20 = 536870912 bytes, sparse like the others, so the copy is still running when the
    // first progress report kills the daemon.
    constexpr std::uintmax_t Size = std::uintmax_t{512} << 20;
    {
        std::ofstream sparse(local("large.bin"), std::ios::binary);
    }
    fs::resize_file(local("large.bin"), Size);
    bool killed = false;
    engine::WorkHooks hooks;
    hooks.progress = [&](const engine::TransferProgress& progress) {
        if (!killed && progress.bytesDone > 0) {
            kill(*m_link.daemonProcessId(), SIGKILL);
            killed = true;
        }
    };
    // Stays "copied" only if copy returns normally. The size check below then makes such an
    // outcome fail with a clearer reason.
    std::string outcome = "copied";
    try {
        m_link.copy({nullptr, local("large.bin")}, {&m_machine, served("large.bin")}, hooks);
    } catch (const engine::RemoteFailure& failure) {
        outcome = failure.what();
    }
    ASSERT_TRUE(killed);
    EXPECT_EQ(outcome, "node-s: the transfer program rclone ended during the copy");
    if (outcome == "copied") {
        EXPECT_EQ(fs::file_size(served("large.bin")), Size) << "a copy cut short was taken as done";
    }
}

// A machine that takes the connection and never says a word holds a listing for the call's whole
// WorkTimeout; once the link's stop check says true, the listing gives up within a second or so.
TEST_F(RcloneDaemonTest, TheLinksStopEndsTheWaitForASilentMachine)
{
    using Clock = std::chrono::steady_clock;
    // A loopback listener that takes the connection and sends nothing. The link is given a stop
    // check as its third argument.
    testsupport::LoopbackListener silent;
    engine::RemoteMachine machine = machineNamed("node-silent");
    machine.port = silent.port();
    std::atomic<bool> stop = false;
    engine::RcloneLink link(m_clock, engine::hostRcloneSettings(), [&] { return stop.load(); });
    std::atomic<bool> ended = false;
    std::string outcome = "listed";
    std::thread listing([&] {
        try {
            link.list(machine, "/");
        } catch (const engine::WorkStopped&) {
            outcome = "stopped";
        } catch (const std::exception& failure) {
            outcome = failure.what();
        }
        ended = true;
    });
    // After a second the listing must still be waiting. Only then is the stop raised and the time
    // to return measured from that moment.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_FALSE(ended) << outcome;
    const Clock::time_point asked = Clock::now();
    stop = true;
    // Waits at most 10 s, so a listing that ignores the stop fails the time check instead of
    // hanging. The thread's outcome is read only after join.
    while (!ended && Clock::now() < asked + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    listing.join();
    std::cout << "a listing of a silent machine ended " << took.count() << " ms after the stop\n";
    EXPECT_EQ(outcome, "stopped");
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(RcloneDaemonTest, AMissingProgramIsToldWithWhatToInstall)
{
    engine::RcloneSettings settings = engine::hostRcloneSettings();
    // A program path that does not exist must give a message that starts with the node name and
    // names the package to install.
    settings.program = "/nonexistent/rclone";
    engine::RcloneLink link(m_clock, settings);
    const engine::RemoteFailure failure = failureOf([&] { link.list(m_machine, served()); });
    const std::string said = failure.what();
    EXPECT_TRUE(said.starts_with("node-s: ")) << said;
    EXPECT_NE(said.find("install the package \"rclone\""), std::string::npos) << said;
}

TEST_F(RcloneDaemonTest, ADaemonThatCannotStartIsToldWithItsLastWords)
{
    engine::RcloneSettings settings = engine::hostRcloneSettings();
    // false exits at once with a failure status, so the daemon never comes up.
    settings.program = "false";
    engine::RcloneLink link(m_clock, settings);
    const std::string said = failureOf([&] { link.list(m_machine, served()); }).what();
    EXPECT_NE(said.find("cannot be started"), std::string::npos) << said;
}

// The engine calls one link from several threads: copies on workers, listings on its own loop.
class RcloneThreadsTest : public RcloneLinkTest
{
};

TEST_F(RcloneThreadsTest, UploadsFromFourThreadsAtOnceArriveWhole)
{
    // Four sources of 2 MiB + 4099 * i bytes, each rotated by 7 * i. For i = 2, that is 2105350
    // bytes shifted by 14, so no two uploads share length or content.
    constexpr int Uploads = 4;
    std::vector<std::string> contents;
    for (int i = 0; i < Uploads; ++i) {
        std::string bytes = bytesOfSize(2 * 1024 * 1024 + 4099 * i);
        std::rotate(bytes.begin(), bytes.begin() + 7 * i, bytes.end());
        TempPrefix::writeFile(local("up" + std::to_string(i)), bytes);
        contents.push_back(std::move(bytes));
    }

    std::vector<std::string> failures(Uploads);
    // The latch releases all four threads together so the copies overlap. Each thread writes only
    // its own entry of failures.
    std::latch together(Uploads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Uploads; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = "up" + std::to_string(i);
            together.arrive_and_wait();
            try {
                m_link.copy({nullptr, local(name)}, {&m_machine, served(name)}, {});
            } catch (const std::exception& failure) {
                failures[i] = failure.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < Uploads; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        EXPECT_TRUE(TempPrefix::readFile(served("up" + std::to_string(i))) == contents[i]) << i;
    }
    // Exactly four entries in the root, with no extra or leftover temporary files.
    EXPECT_EQ(m_link.list(m_machine, served()).size(), std::size_t{Uploads});
}

TEST_F(RcloneThreadsTest, AListingIsAnsweredWhileACopyRuns)
{
    {
        std::ofstream sparse(local("large.bin"), std::ios::binary);
    }
    fs::resize_file(local("large.bin"), std::uintmax_t{4} << 30);
    m_server->writeServedFile("dir/seen.txt", "x");

    // copying turns true on the first moved byte. The copy runs until stop, since its 4 GiB source
    // would take long.
    std::atomic<bool> copying = false;
    std::atomic<bool> stop = false;
    std::atomic<bool> ended = false;
    engine::WorkHooks hooks;
    hooks.progress = [&](const engine::TransferProgress& progress) {
        if (progress.bytesDone > 0)
            copying = true;
    };
    hooks.stopRequested = [&] { return stop.load(); };
    std::thread copier([&] {
        EXPECT_THROW(m_link.copy({nullptr, local("large.bin")}, {&m_machine, served("large.bin")}, hooks),
                     engine::WorkStopped);
        ended = true;
    });
    // Waits up to 1000 times 10 ms for the copy to move data, or to end early.
    for (int wait = 0; wait < 1000 && !copying && !ended; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::vector<engine::ListingEntry> entries = m_link.list(m_machine, served("dir"));
    // Captured before the stop: the listing must have returned while the copy was still running.
    const bool copyRanThroughout = copying && !ended;
    stop = true;
    copier.join();

    EXPECT_TRUE(copyRanThroughout) << "the listing waited for the copy";
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "seen.txt");
}

TEST_F(RcloneThreadsTest, TwoThreadsFindingNoDaemonStartOneThatOutlivesThem)
{
    engine::RcloneSettings settings = engine::hostRcloneSettings();
    std::atomic<int> starts = 0;
    // Wraps the settings' startProcess to count calls, forwarding to the original, which is
    // captured by value before being replaced.
    settings.startProcess = [&starts,
                             start = settings.startProcess](const std::vector<std::string>& arguments,
                                                            const std::vector<std::string>& environment) {
        ++starts;
        return start(arguments, environment);
    };
    engine::RcloneLink link(m_clock, settings);

    // Each thread writes only its own slot. Both must see the same process, started by exactly one
    // startProcess call.
    std::optional<int> seen[2];
    std::latch together(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            together.arrive_and_wait();
            EXPECT_NO_THROW(link.list(m_machine, served()));
            seen[i] = link.daemonProcessId();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0], seen[1]);

    // The threads that started it have ended; it serves on all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NO_THROW(link.list(m_machine, served()));
    EXPECT_EQ(link.daemonProcessId(), seen[0]);
    EXPECT_EQ(starts, 1);
}

// A call that finds the known-hosts file changed makes rclone connect afresh; a copy under way on
// another thread goes on over the connection it has.
TEST_F(RcloneThreadsTest, AnEditOfTheKnownHostsFileDuringACopyLeavesTheCopyRunning)
{
    // A private known-hosts file, so the edit below touches only this machine. The appended
    // comment line changes the file but pins the same key.
    engine::RemoteMachine machine = m_machine;
    machine.knownHostsFile = local("known_hosts");
    fs::copy_file(m_server->knownHosts(), machine.knownHostsFile);
    {
        std::ofstream sparse(local("large.bin"), std::ios::binary);
    }
    fs::resize_file(local("large.bin"), std::uintmax_t{4} << 30);

    std::atomic<std::uint64_t> done = 0;
    std::atomic<bool> stop = false;
    engine::WorkHooks hooks;
    hooks.progress = [&](const engine::TransferProgress& progress) { done = progress.bytesDone; };
    hooks.stopRequested = [&] { return stop.load(); };
    std::string outcome;
    std::thread copier([&] {
        try {
            m_link.copy({nullptr, local("large.bin")}, {&machine, served("large.bin")}, hooks);
            outcome = "ended";
        } catch (const engine::WorkStopped&) {
            outcome = "stopped";
        } catch (const std::exception& failure) {
            outcome = failure.what();
        }
    });
    // Waits up to 10 s for the copy to move bytes before editing.
    for (int wait = 0; wait < 1000 && done == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ofstream(machine.knownHostsFile, std::ios::app) << "# edited\n";
    EXPECT_NO_THROW(m_link.list(machine, served()));
    // The copy is given time to notice a connection that went.
    const std::uint64_t doneAtTheEdit = done;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const bool progressed = done > doneAtTheEdit;
    stop = true;
    copier.join();

    EXPECT_EQ(outcome, "stopped");
    EXPECT_TRUE(progressed);
}

// A machine that stalls a read (here the server opens a FIFO that nothing writes, which waits for
// ever) takes no notice of rclone's job/stop. The stop still ends the copy within two seconds, by
// ending the daemon; a copy of another thread that ran on that daemon starts again on the next one
// and arrives whole.
TEST_F(RcloneThreadsTest, AStopEndsACopyTheMachineStallsWithinTwoSecondsAndOthersGoOn)
{
    using Clock = std::chrono::steady_clock;
    // The server reads from a FIFO that nothing writes, so the download of stalled waits on the
    // machine. Meanwhile another thread uploads 512 MiB through the same link.
    ASSERT_TRUE(testsupport::makeFifo(served("stalled")));
    m_server->handOver(served("stalled"));
    constexpr std::uintmax_t OtherSize = std::uintmax_t{512} << 20;
    {
        std::ofstream sparse(local("other.bin"), std::ios::binary);
    }
    fs::resize_file(local("other.bin"), OtherSize);

    std::atomic<bool> otherUnderWay = false;
    std::string otherFailure = "(not ended)";
    std::thread other([&] {
        engine::WorkHooks hooks;
        hooks.progress = [&](const engine::TransferProgress& progress) {
            otherUnderWay = otherUnderWay || progress.bytesDone > 0;
        };
        try {
            m_link.copy({nullptr, local("other.bin")}, {&m_machine, served("other.bin")}, hooks);
            otherFailure = "";
        } catch (const std::exception& failure) {
            otherFailure = failure.what();
        }
    });

    // Stopped once the other copy moves bytes and the stalled one has waited a second.
    const Clock::time_point began = Clock::now();
    std::optional<Clock::time_point> stopAsked;
    engine::WorkHooks hooks;
    // Records the first moment the other copy is moving data and more than a second has passed,
    // and answers true from then on.
    hooks.stopRequested = [&] {
        if (!stopAsked && otherUnderWay && Clock::now() - began > std::chrono::seconds(1))
            stopAsked = Clock::now();
        return stopAsked.has_value();
    };
    // Waits until some call has started a daemon and records its number, to compare with the one
    // left after the stop.
    const std::optional<int> daemonBefore = [&] {
        while (!m_link.daemonProcessId())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_link.daemonProcessId();
    }();
    std::string outcome = "ended";
    try {
        m_link.copy({&m_machine, served("stalled")}, {nullptr, local("stalled.copy")}, hooks);
    } catch (const engine::WorkStopped&) {
        outcome = "stopped";
    } catch (const std::exception& failure) {
        outcome = failure.what();
    }
    const Clock::time_point stopped = Clock::now();
    // Releases the server's reader blocked on the FIFO before joining the other thread.
    releaseStalledReader(served("stalled"));
    other.join();

    ASSERT_EQ(outcome, "stopped");
    ASSERT_TRUE(stopAsked);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(stopped - *stopAsked);
    std::cout << "a copy the machine stalls ended " << took.count() << " ms after its stop\n";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_FALSE(TempPrefix::fileExists(local("stalled.copy")));
    // The stop ended the daemon that ran the stalled job. The other upload must still end without
    // failure and at full size on the next daemon.
    EXPECT_NE(m_link.daemonProcessId(), daemonBefore) << "the daemon that ran the stalled job was kept";
    EXPECT_EQ(otherFailure, "");
    EXPECT_EQ(fs::file_size(served("other.bin")), OtherSize);
}

// Whole folders: a tree listed at once, files copied by one job, a folder renamed.
class RcloneFoldersTest : public RcloneLinkTest
{
  protected:
    // A tree of files beneath root, each with bytes and a time of its own, in folders two deep.
    struct TreeFile
    {
        // Path below the tree's root, two folders deep.
        std::string name;
        std::string bytes;
        std::int64_t time;
    };
    // For i = 10, the entry is "d3/e1/f10", with bytes of ten 'x' then "10", and time aTime + 10.
    // Names are unique through i, while folders repeat among 7 * 3 combinations.
    static std::vector<TreeFile> treeOf(std::size_t count)
    {
        std::vector<TreeFile> files;
        for (std::size_t i = 0; i < count; ++i) {
            files.push_back(
                {"d" + std::to_string(i % 7) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i),
                 std::string(i % 50, 'x') + std::to_string(i), aTime + static_cast<std::int64_t>(i)});
        }
        return files;
    }
    // Sets each file's time after writing it. Folders get whatever time the writes left.
    static void writeTree(const std::string& root, const std::vector<TreeFile>& files)
    {
        for (const TreeFile& file : files) {
            TempPrefix::writeFile(root + "/" + file.name, file.bytes);
            setTime(root + "/" + file.name, file.time);
        }
    }
    static std::vector<std::string> namesOf(const std::vector<TreeFile>& files)
    {
        std::vector<std::string> names;
        for (const TreeFile& file : files)
            names.push_back(file.name);
        return names;
    }
    // The regular files beneath root, by their paths below it.
    static std::vector<std::string> filesBeneath(const std::string& root)
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().lexically_relative(root).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RcloneFoldersTest, ATreeListsEveryEntryBelowWithoutLinksFoldersBeforeWhatTheyHold)
{
    // A tree with a nested folder, an empty folder, a folder whose name is not UTF-8 holding one
    // file, and links to a file, a folder and upward, which must all be left out.
    m_server->writeServedFile("t/top.txt", "top");
    m_server->writeServedFile("t/a/x.txt", "twelve bytes");
    m_server->writeServedFile("t/a/b/deep.txt", "d");
    m_server->writeServedFile("t/a\xFF/lost.txt", "l");
    fs::create_directories(served("t/empty"));
    fs::create_symlink("top.txt", served("t/link-to-file"));
    fs::create_symlink("a", served("t/link-to-folder"));
    fs::create_symlink("../../a", served("t/a/b/link-up"));
    m_server->handOver(served("t"));
    // Times are set after handOver and after every write beneath each folder, so the folders keep
    // aTime.
    for (const char* name : {"t/top.txt", "t/a/x.txt", "t/a/b/deep.txt", "t/a", "t/a/b", "t/empty"})
        setTime(served(name), aTime);

    const std::vector<engine::ListingEntry> entries = m_link.listTree(m_machine, served("t"));
    const struct
    {
        const char* name;
        bool isDirectory;
        std::uint64_t size;
    } expected[] = {{"a", true, 0},         {"a/b", true, 0},   {"a/b/deep.txt", false, 1},
                    {"a/x.txt", false, 12}, {"empty", true, 0}, {"top.txt", false, 3}};
    // Entries not marked lost must be exactly the six expected. Lookups by name then check each
    // one's kind, size and time.
    std::vector<std::string> kept;
    for (const engine::ListingEntry& entry : entries) {
        if (!entry.nameLost)
            kept.push_back(entry.name);
    }
    ASSERT_EQ(kept.size(), std::size(expected)) << testing::PrintToString(kept);
    for (const auto& want : expected) {
        const auto found =
            std::find_if(entries.begin(), entries.end(),
                         [&](const engine::ListingEntry& entry) { return entry.name == want.name; });
        ASSERT_NE(found, entries.end()) << want.name;
        EXPECT_EQ(found->isDirectory, want.isDirectory) << want.name;
        EXPECT_EQ(found->size, want.size) << want.name;
        EXPECT_EQ(found->modifiedSeconds, aTime) << want.name;
    }
    // The folder whose name rclone could not give, and what it holds, are marked.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.nameLost; }),
              2);
    // Each folder before everything beneath it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(entries[j].name.starts_with(entries[i].name + "/")) << entries[j].name;
    }
    EXPECT_EQ(failureOf([&] { m_link.listTree(m_machine, served("missing")); }).kind(), Kind::NotFound);
}

// Up and down, every file named arrives with its bytes and time, through folders made on the way,
// and nothing else does; progress counts files and bytes of the whole job and never goes back.
TEST_F(RcloneFoldersTest, CopiedFilesArriveWholeWithTheirTimesBothWays)
{
    const std::vector<TreeFile> files = treeOf(1000);
    writeTree(local("up"), files);
    // A file in the source tree that is not named in the job. filesBeneath must show it did not
    // arrive.
    TempPrefix::writeFile(local("up/d1/not-named.txt"), "left here");
    std::uint64_t totalBytes = 0;
    for (const TreeFile& file : files)
        totalBytes += file.bytes.size();

    // Upload first, then download of what was uploaded, so the download's bytes and times have
    // passed through the server.
    const TransferStep steps[] = {
        {"upload", {nullptr, local("up")}, {&m_machine, served("stage/tree")}, served("stage/tree")},
        {"download", {&m_machine, served("stage/tree")}, {nullptr, local("down")}, local("down")},
    };
    for (const auto& step : steps) {
        const auto began = std::chrono::steady_clock::now();
        std::vector<engine::TransferProgress> reports;
        engine::WorkHooks hooks;
        hooks.progress = [&](const engine::TransferProgress& progress) { reports.push_back(progress); };
        m_link.copyFiles(step.from, step.to, namesOf(files), hooks);
        std::cout << step.direction << " of " << files.size() << " files took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           began)
                         .count()
                  << " ms\n";

        std::vector<std::string> wanted = namesOf(files);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(filesBeneath(step.result), wanted) << step.direction;
        for (const TreeFile& file : files) {
            const std::string path = step.result + "/" + file.name;
            ASSERT_EQ(TempPrefix::readFile(path), file.bytes) << step.direction << " " << file.name;
            ASSERT_EQ(timeOf(path), file.time) << step.direction << " " << file.name;
        }
        ASSERT_FALSE(reports.empty()) << step.direction;
        EXPECT_EQ(reports.back().filesDone, files.size()) << step.direction;
        EXPECT_EQ(reports.back().bytesDone, totalBytes) << step.direction;
        // filesTotal is 1000 in every report, and files and bytes done never go back between
        // consecutive reports.
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].filesTotal, files.size()) << step.direction;
            if (i > 0) {
                EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone) << step.direction;
                EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone) << step.direction;
            }
        }
    }
}

// Each name is taken as it stands: names that a list of rclone's would read as comments or trim
// arrive, and a name holding a line break is never read as the two names either side of it.
TEST_F(RcloneFoldersTest, HostileNamesAreCopiedAsTheyStandOrNotAtAll)
{
    // Names starting with '#' or ';', names with leading or trailing spaces, the same in a
    // subfolder, and one holding a line break. The files x and y exist but are not named.
    const std::vector<std::string> named = {"#a", ";b", " c ", "sub/#d", "sub/ e", "x\ny"};
    for (const std::string& name : named)
        TempPrefix::writeFile(local("up/" + name), "bytes of " + name);
    TempPrefix::writeFile(local("up/x"), "not named");
    TempPrefix::writeFile(local("up/y"), "not named");

    m_link.copyFiles({nullptr, local("up")}, {&m_machine, served("in")}, named, {});

    for (const std::string& name : named) {
        // The name with a line break is expected not to arrive at all, and neither are x or y
        // below.
        if (name.find('\n') != std::string::npos)
            EXPECT_FALSE(TempPrefix::fileExists(served("in/" + name)));
        else
            EXPECT_EQ(TempPrefix::readFile(served("in/" + name)), "bytes of " + name) << "[" << name << "]";
    }
    EXPECT_FALSE(TempPrefix::fileExists(served("in/x")));
    EXPECT_FALSE(TempPrefix::fileExists(served("in/y")));
}

// A file that fails does not fail the job when others arrive, and a name that is a link by now is
// passed over, never followed; a job that can copy nothing fails as a copy does, in the machine's
// words.
TEST_F(RcloneFoldersTest, OnlyAJobThatCopiesNothingFails)
{
    // The file made unreadable with no permissions, and links to a file and a folder outside src.
    // Only good.txt may arrive, and the job does not throw.
    m_server->writeServedFile("src/good.txt", "good");
    m_server->writeServedFile("src/unreadable.txt", "secret");
    m_server->writeServedFile("elsewhere/private.txt", "private");
    fs::permissions(served("src/unreadable.txt"), fs::perms::none);
    fs::create_symlink(served("elsewhere/private.txt"), served("src/link.txt"));
    fs::create_symlink(served("elsewhere"), served("src/linked-folder"));
    m_server->handOver(served("src"));

    m_link.copyFiles({&m_machine, served("src")}, {nullptr, local("down")},
                     {"good.txt", "unreadable.txt", "link.txt", "linked-folder/private.txt"}, {});
    EXPECT_EQ(filesBeneath(local("down")), std::vector<std::string>{"good.txt"});
    EXPECT_EQ(TempPrefix::readFile(local("down/good.txt")), "good");

    // With nothing reachable, the job copies nothing and fails as Unreachable.
    engine::RemoteMachine closed = m_machine;
    closed.port = platform::freeLoopbackPort();
    EXPECT_EQ(failureOf([&] {
                  m_link.copyFiles({&closed, served("src")}, {nullptr, local("none")}, {"good.txt"}, {});
              }).kind(),
              Kind::Unreachable);
    EXPECT_EQ(
        failureOf([&] {
            // A source that is a file, not a folder, fails as NotFound, as a copy of a missing
            // source does.
            m_link.copyFiles({&m_machine, served("unreadable.txt")}, {nullptr, local("none")}, {"a"}, {});
        }).kind(),
        Kind::NotFound);
}

// rclone takes a file of the same size and time for the same file unless told otherwise.
TEST_F(RcloneFoldersTest, WhatStandsAtTheTargetIsReplacedEvenWithTheSameSizeAndTime)
{
    // Same size and same time on both sides, so the replacement cannot rest on either.
    TempPrefix::writeFile(local("up/same.txt"), "new content");
    setTime(local("up/same.txt"), aTime);
    m_server->writeServedFile("stage/same.txt", "old content");
    setTime(served("stage/same.txt"), aTime);

    m_link.copyFiles({nullptr, local("up")}, {&m_machine, served("stage")}, {"same.txt"}, {});
    EXPECT_EQ(TempPrefix::readFile(served("stage/same.txt")), "new content");
}

// A stop ends the job at once and throws WorkStopped; what the target folder held beyond the job
// stays as it was.
TEST_F(RcloneFoldersTest, AStopEndsTheJobQuicklyAndLeavesOtherFilesOfTheTarget)
{
    using Clock = std::chrono::steady_clock;
    // Two sparse files of 2 << 30 bytes each. The stop is raised at the first moved byte, long
    // before the job could finish.
    for (const char* name : {"big/one.bin", "big/two.bin"}) {
        TempPrefix::writeFile(local(name), "");
        fs::resize_file(local(name), std::uintmax_t{2} << 30);
    }
    // A file already in the target folder, outside the job, whose bytes and time must survive the
    // stop.
    m_server->writeServedFile("stage/outside.txt", "outside the job");
    setTime(served("stage/outside.txt"), aTime);

    std::optional<Clock::time_point> stopAsked;
    engine::WorkHooks hooks;
    hooks.progress = [&](const engine::TransferProgress& progress) {
        if (!stopAsked && progress.bytesDone > 0)
            stopAsked = Clock::now();
    };
    hooks.stopRequested = [&] { return stopAsked.has_value(); };
    EXPECT_THROW(m_link.copyFiles({nullptr, local("big")}, {&m_machine, served("stage")},
                                  {"one.bin", "two.bin"}, hooks),
                 engine::WorkStopped);
    ASSERT_TRUE(stopAsked);
    // Measured after copyFiles threw, so it bounds the whole time from the stop to the return.
    EXPECT_LT(Clock::now() - *stopAsked, std::chrono::seconds(2));
    EXPECT_EQ(TempPrefix::readFile(served("stage/outside.txt")), "outside the job");
    EXPECT_EQ(timeOf(served("stage/outside.txt")), aTime);
    // The link goes on working after a stop.
    EXPECT_FALSE(m_link.listTree(m_machine, served("stage")).empty());
}

TEST_F(RcloneFoldersTest, AFolderMovesWholeAndNeverOntoWhatStands)
{
    // Thirty files under from, moved to a new name. The source must be gone and every file must
    // keep its bytes and time.
    const std::vector<TreeFile> files = treeOf(30);
    writeTree(served("from"), files);
    m_server->handOver(served("from"));

    m_link.moveDirectory(m_machine, served("from"), served("to"));
    EXPECT_FALSE(fs::exists(served("from")));
    for (const TreeFile& file : files) {
        EXPECT_EQ(TempPrefix::readFile(served("to/" + file.name)), file.bytes) << file.name;
        EXPECT_EQ(timeOf(served("to/" + file.name)), file.time) << file.name;
    }

    // Moving onto a file or folder that already exists must throw, leaving both that target's file
    // and the moved tree's d0/e0/f0, which is file i = 0, in place.
    const struct
    {
        const char* standing;
        const char* kept; // a file of what stands, which must keep its bytes
    } cases[] = {{"a-file", "a-file"}, {"a-folder", "a-folder/d0/e0/f0"}};
    for (const auto& c : cases) {
        m_server->writeServedFile(c.kept, "standing");
        EXPECT_THROW(m_link.moveDirectory(m_machine, served("to"), served(c.standing)), engine::RemoteFailure)
            << c.standing;
        EXPECT_EQ(TempPrefix::readFile(served(c.kept)), "standing") << c.standing;
        EXPECT_TRUE(fs::exists(served("to/d0/e0/f0"))) << c.standing;
    }
}

} // namespace

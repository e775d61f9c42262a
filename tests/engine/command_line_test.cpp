#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/command_line.h"
#include "engine_fixture.h"
#include "platform/failure.h"
#include "platform/process_identity.h"
#include "protocol/engine_files.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

// Runs mox-engine's main over the fixture's prefix, as the program does with $MOXDESK_PREFIX.
class CommandLineTest : public EngineTest
{
  public:
    CommandLineTest() { testsupport::setVariable("MOXDESK_PREFIX", m_prefix.prefix().c_str()); }
    ~CommandLineTest() override { testsupport::unsetVariable("MOXDESK_PREFIX"); }

    // Runs main, the file system of the input directory told by check (the host's when none is given).
    int run(const std::vector<std::string>& arguments,
            const engine::FileSystemKindCheck& check = platform::networkFileSystemKind)
    {
        m_out.str("");
        m_err.str("");
        return engine::runEngine(arguments, m_out, m_err, check);
    }

    // Runs main with the input directory's file system said to be kind (nothing: a local one),
    // recording each host directory the engine asks about.
    int runOn(const std::optional<std::string>& kind, const std::vector<std::string>& arguments)
    {
        return run(arguments, [this, kind](const std::string& hostDirectory) {
            m_examined.push_back(hostDirectory);
            return kind;
        });
    }

    bool logSays(const std::string& text) const
    {
        return exists("mox/mox-engine.log") && read("mox/mox-engine.log").find(text) != std::string::npos;
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
    std::vector<std::string> m_examined;
};

TEST_F(CommandLineTest, HelpVersionAndUnknownArguments)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(m_out.str().find("--once"), std::string::npos);
    EXPECT_NE(m_out.str().find("--allow-network-input"), std::string::npos);
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(m_out.str().rfind("mox-engine ", 0), 0u) << m_out.str();
    EXPECT_EQ(run({"--bogus"}), 2);
    EXPECT_NE(m_err.str().find("--bogus"), std::string::npos);
}

TEST_F(CommandLineTest, OnceHandlesWhatWaitsAndExits)
{
    writeHost(nodeA("d/a.txt"), "a");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d"},
                  {"moxAction", "Call_Directory"}});
    request("2", {{"ReturnFile", "C:\\mox\\ret"}, {"ToName", "node-a"}});
    EXPECT_EQ(run({"--once"}), 0) << m_err.str();
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_TRUE(requestWaits("2")) << "an incomplete request is left for its writer";
    EXPECT_EQ(returnedValue("File1"), "a.txt");
    EXPECT_NE(
        read("mox/mox-engine.log").find("request 1 Call_Directory: ReturnFile=C:\\mox\\ret, ToName=node-a"),
        std::string::npos);
    EXPECT_NE(m_err.str().find("request 1 done"), std::string::npos) << "logged to standard error too";
}

// The engine started first on a new prefix (as a user service would be) makes the default location and
// serves it at once.
TEST_F(CommandLineTest, OnAPrefixWithoutLocationTheEngineMakesTheDefaultOneAndServesIt)
{
    std::filesystem::remove_all(hostC(""));
    std::filesystem::create_directory(hostC(""));

    EXPECT_EQ(run({"--once"}), 0) << m_err.str();

    EXPECT_EQ(read("FileLoc"), "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                               "OLMK Settings=C:\\MOX\\Settings\r\nOLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                               "Temporary path=C:\\MOX\\Temp\r\n");
    EXPECT_NE(read("MOX/mox-engine.log").find("started on C:\\MOX\\Input, answering into C:\\MOX\\Return"),
              std::string::npos);
}

TEST_F(CommandLineTest, ABadClusterSettingIsLoggedAndTheEngineServesAllTheSame)
{
    write("mox/settings", "Describtion=local-pc\r\nTransfers At Once=99\r\n");
    EXPECT_EQ(run({"--once"}), 0) << m_err.str();
    EXPECT_TRUE(logSays("warning: the cluster settings C:\\mox\\settings give the bad Transfers At Once 99"))
        << read("mox/mox-engine.log");
}

TEST_F(CommandLineTest, WithoutInputDirectoryItSaysSo)
{
    write("FileLoc", "Temporary path=C:\\TEMP\r\n");
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("VORN_MOX_Input"), std::string::npos) << m_err.str();
}

TEST_F(CommandLineTest, SecondEngineOnTheSameInputDirectoryIsRefused)
{
    // The test plays the engine that holds the lock: it names its own process there, as one does.
    const auto lock = m_files.open("C:\\mox\\mox-engine.lock", platform::OpenMode::Append);
    ASSERT_TRUE(lock->tryLock());
    lock->write(protocol::engineLockIdentity(platform::currentProcessId()));
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("another engine"), std::string::npos) << m_err.str();
    EXPECT_TRUE(requestWaits("1"));
}

// A program that merely locked the lock file (no engine names itself there, or one that has ended)
// keeps the engine off all the same, and the engine says who: not another engine.
TEST_F(CommandLineTest, ALockHeldByAnotherProgramIsToldFromAnotherEngine)
{
    const std::string notRunning = protocol::engineLockIdentity(0x7ffffffe);
    for (const std::string& content : {std::string(), std::string("12345 locked by hand\r\n"), notRunning}) {
        SCOPED_TRACE(content);
        const auto lock = m_files.open("C:\\mox\\mox-engine.lock", platform::OpenMode::Create);
        ASSERT_TRUE(lock->tryLock());
        lock->write(content);
        EXPECT_EQ(run({"--once"}), 1);
        EXPECT_NE(m_err.str().find("another program, no engine of this user, holds the lock of C:\\mox\\in"),
                  std::string::npos)
            << m_err.str();
        EXPECT_EQ(m_err.str().find("another engine"), std::string::npos) << m_err.str();
    }
}

// Engines of two desks on one shared input directory would each take the other's requests, as
// neither the lock nor the folder watch reaches across machines. Without --once a refusal that did
// not stop the engine would leave it running until the test's time limit.
TEST_F(CommandLineTest, InputDirectoryOnANetworkFileSystemIsRefused)
{
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--once"}, std::vector<std::string>{}}) {
        m_examined.clear();
        ASSERT_EQ(runOn("nfs", arguments), 1) << m_err.str();
        ASSERT_EQ(m_examined.size(), 1u);
        EXPECT_TRUE(std::filesystem::equivalent(m_examined[0], hostC("mox/in"))) << m_examined[0];
        const std::string refusal = "the input directory C:\\mox\\in (" + m_examined[0] +
                                    ") lies on a network or user-space file system (nfs): the engine's "
                                    "lock and its folder watch do not hold there, so the engines of two "
                                    "desks could take each other's requests; this engine stops (start it "
                                    "with --allow-network-input to serve the directory anyway)";
        EXPECT_NE(m_err.str().find(refusal), std::string::npos) << m_err.str();
        EXPECT_TRUE(logSays(refusal));
        EXPECT_EQ(m_err.str().find("started on"), std::string::npos) << m_err.str();
    }
    EXPECT_TRUE(requestWaits("1"));
    EXPECT_FALSE(exists("mox/mox-engine.lock")) << "refused before the guard is taken";
}

TEST_F(CommandLineTest, AllowNetworkInputServesWithAWarning)
{
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    EXPECT_EQ(runOn("fuse", {"--allow-network-input", "--once"}), 0) << m_err.str();
    EXPECT_FALSE(requestWaits("1"));
    const std::string warning = "warning: the input directory C:\\mox\\in (" + m_examined.at(0) +
                                ") lies on a network or user-space file system (fuse): the engine's lock "
                                "and its folder watch do not hold there, so the engines of two desks could "
                                "take each other's requests; served as --allow-network-input asks";
    EXPECT_NE(m_err.str().find(warning), std::string::npos) << m_err.str();
    EXPECT_TRUE(logSays(warning));
    EXPECT_TRUE(logSays("started on C:\\mox\\in"));

    m_examined.clear();
    EXPECT_EQ(runOn(std::nullopt, {"--once", "--allow-network-input"}), 0) << m_err.str();
    EXPECT_EQ(m_examined.size(), 1u) << "a local input directory is looked at as well";
    EXPECT_EQ(m_err.str().find("warning: the input directory"), std::string::npos)
        << "nothing to warn of on a local file system: " << m_err.str();
}

// The guard makes a missing input directory; where it would make it decides.
TEST_F(CommandLineTest, MissingInputDirectoryIsJudgedByWhereItWouldBeMade)
{
    std::filesystem::remove_all(hostC("mox/in"));
    EXPECT_EQ(runOn("cifs", {"--once"}), 1) << m_err.str();
    ASSERT_EQ(m_examined.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(m_examined[0], hostC("mox"))) << m_examined[0];
    EXPECT_FALSE(std::filesystem::exists(hostC("mox/in"))) << "nothing made on a refused file system";

    EXPECT_EQ(runOn(std::nullopt, {"--once"}), 0) << m_err.str();
    EXPECT_TRUE(std::filesystem::is_directory(hostC("mox/in")));
}

TEST_F(CommandLineTest, AnInputDirectoryThatCannotBeLookedAtStopsTheEngine)
{
    const auto unreadable = [](const std::string&) -> std::optional<std::string> {
        throw platform::Failure(platform::FailureKind::AccessDenied,
                                "Cannot look at the file system of the input");
    };
    EXPECT_EQ(run({"--once", "--allow-network-input"}, unreadable), 1);
    EXPECT_NE(m_err.str().find("mox-engine: Cannot look at the file system of the input"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_err.str().find("started on"), std::string::npos) << m_err.str();
}

// Waits until done() holds; the test's own time limit bounds the wait.
template <typename Done> void waitUntil(Done done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// An engine running in a thread of the test until stop() raises SIGTERM.
class RunningEngine
{
  public:
    RunningEngine()
        : m_thread([this] {
              std::ostringstream out;
              m_status = engine::runEngine({}, out, m_errors);
              m_ended = true;
          })
    {
    }
    ~RunningEngine() { stop(); }

    bool ended() const { return m_ended; }
    // The stop signal is raised only once the engine's handler stands; before, it would end the
    // test program.
    int stop()
    {
        if (m_thread.joinable()) {
            waitUntil([&] { return m_ended || testsupport::terminationHandled(); });
            if (!m_ended)
                std::raise(SIGTERM);
            m_thread.join();
        }
        return m_status;
    }

  private:
    std::atomic<bool> m_ended = false;
    int m_status = -1;
    std::ostringstream m_errors;
    std::thread m_thread;
};

TEST_F(CommandLineTest, SecondEngineIsRefusedEvenWhenTheLockFileIsRemoved)
{
    RunningEngine first;
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    waitUntil([&] { return first.ended() || !requestWaits("1"); });
    ASSERT_FALSE(first.ended());
    ASSERT_TRUE(std::filesystem::remove(hostC("mox/mox-engine.lock")));
    request("2", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    // The first engine may take request 2 meanwhile; the second must not start at all.
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("another engine already serves C:\\mox\\in"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_err.str().find("started on"), std::string::npos) << m_err.str();
    EXPECT_EQ(first.stop(), 0);
    EXPECT_NE(read("mox/mox-engine.log").find("another engine already serves C:\\mox\\in"), std::string::npos)
        << "the refusal stands in the log too";
}

TEST_F(CommandLineTest, SecondEngineIsRefusedWhenTheInputDirectoryIsMadeAgain)
{
    RunningEngine first;
    waitUntil([&] { return first.ended() || logSays("started on"); });
    ASSERT_FALSE(first.ended());
    const platform::FileStat held = m_files.stat("C:\\mox\\in");
    std::filesystem::remove_all(hostC("mox/in"));
    write("mox/in/.keep", "");
    const platform::FileStat named = m_files.stat("C:\\mox\\in");
    if (held.inode == named.inode && held.device == named.device)
        GTEST_SKIP() << "this system removes a directory only once the engine lets go of it, so the path "
                        "still names the directory the engine holds";
    // The running engine notices within a poll that the path names another directory, and locks it.
    waitUntil([&] { return first.ended() || logSays("holds the new one"); });
    ASSERT_FALSE(first.ended()) << read("mox/mox-engine.log");
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("another engine already serves C:\\mox\\in"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(first.stop(), 0);
}

TEST_F(CommandLineTest, MissingInputDirectoryIsMadeAndLocked)
{
    std::filesystem::remove_all(hostC("mox/in"));
    EXPECT_EQ(run({"--once"}), 0) << m_err.str();
    EXPECT_TRUE(std::filesystem::is_directory(hostC("mox/in")));
    EXPECT_NE(m_err.str().find("made the input directory C:\\mox\\in"), std::string::npos) << m_err.str();
}

TEST_F(CommandLineTest, RunsUntilTermThenStopsCleanly)
{
    ASSERT_FALSE(testsupport::terminationHandled());
    int status = -1;
    std::atomic<bool> ended = false;
    std::thread engineThread([&] {
        status = run({});
        ended = true;
    });
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    // The engine stops on SIGTERM only once its handler stands; raised before, the signal would end
    // the test program.
    waitUntil([&] { return ended || (testsupport::terminationHandled() && !requestWaits("1")); });
    EXPECT_FALSE(ended) << "the engine ended before it was stopped";
    if (!ended)
        std::raise(SIGTERM);
    engineThread.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(read("mox/mox-engine.log").find("stopped"), std::string::npos);
    EXPECT_FALSE(testsupport::terminationHandled()) << "the default is back once the engine stopped";
}

} // namespace
} // namespace enginetest

// POSIX only: the engine runs as a forked child that the test stops and kills with signals
// (SIGTERM, SIGKILL) and waits for with waitpid().
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "tests/support/sftp_server.h"

extern char** environ;

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bound on "did it end at all": far above anything the engine needs, so that a hang fails the
// test instead of blocking it.
constexpr auto Generous = std::chrono::seconds(30);

// The real mox-engine over the fixture's prefix, killed when the test ends before it did.
class EngineProcess
{
  public:
    EngineProcess(const std::string& prefix, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> environment{"MOXDESK_PREFIX=" + prefix};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!std::string(*variable).starts_with("MOXDESK_PREFIX="))
                environment.emplace_back(*variable);
        }
        std::vector<std::string> argv{MOX_ENGINE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (std::string& text : texts)
                result.push_back(text.data());
            result.push_back(nullptr);
            return result;
        };
        auto argvPointers = pointers(argv);
        auto environmentPointers = pointers(environment);
        if (posix_spawn(&m_pid, MOX_ENGINE, &actions, nullptr, argvPointers.data(),
                        environmentPointers.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EngineProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void signal(int number) const
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }
    // Waits up to bound for the process to end; its wait status, or nothing when it still runs.
    std::optional<int> waitFor(Clock::duration bound)
    {
        const auto until = Clock::now() + bound;
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else if (Clock::now() > until)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

class EngineProcessTest : public EngineTest
{
  public:
    // A sparse source large enough that copying it takes a while, and a target it must not touch.
    void bigCopyRequest()
    {
        {
            std::ofstream source(nodeA("big.bin"));
        }
        fs::resize_file(nodeA("big.bin"), 1ull << 30);
        writeHost(nodeA("d/target.bin"), "old target");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromPath", "C:\\big.bin"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\d\\target.bin"},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
    }
    // Whether the target still holds what it held before the copy (compared, not printed: it may
    // have become the whole gigabyte).
    bool targetAsBefore() const
    {
        return fs::file_size(nodeA("d/target.bin")) == 10 && readHost(nodeA("d/target.bin")) == "old target";
    }
    // The partial files in the target's directory.
    std::vector<std::string> partials() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(nodeA("d"))) {
            if (entry.path().filename().string().find("mox-part") != std::string::npos)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // Waits until the engine has begun writing the partial file; false when it never does.
    bool copyUnderWay(EngineProcess& engine) const
    {
        const auto until = Clock::now() + Generous;
        while (partials().empty()) {
            if (Clock::now() > until || engine.waitFor(std::chrono::milliseconds(0)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(EngineProcessTest, TermInTheMiddleOfACopyStopsAndLeavesTheRequestWaiting)
{
    bigCopyRequest();
    EngineProcess engine(m_prefix.prefix(), {});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
    engine.signal(SIGTERM);
    const auto status = engine.waitFor(Generous);
    ASSERT_TRUE(status) << "the engine did not stop";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(targetAsBefore());
    EXPECT_TRUE(requestWaits("1")) << "the next start redoes it";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_EQ(returnedValue("MSGBOX"), "");
}

TEST_F(EngineProcessTest, PartialOfAKilledCopyIsRemovedAtTheNextStart)
{
    bigCopyRequest();
    {
        EngineProcess engine(m_prefix.prefix(), {});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
        engine.signal(SIGKILL);
        ASSERT_TRUE(engine.waitFor(Generous));
    }
    ASSERT_NE(partials(), std::vector<std::string>{}) << "the kill came after the copy";
    fs::remove(nodeA("big.bin")); // the next start fails the request instead of copying again
    EngineProcess restarted(m_prefix.prefix(), {"--once"});
    ASSERT_TRUE(restarted.waitFor(Generous)) << "the engine did not end";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_TRUE(targetAsBefore());
}

// Z: is the host's root, as in a new prefix: Z:\dev\zero never ends, however long it is read.
TEST_F(EngineProcessTest, CompareOfACharacterDeviceIsRefusedAndEnds)
{
    m_prefix.addDrive('Z', "/");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "Z:\\dev\\zero"},
                  {"ToName", "local-pc"},
                  {"ToPath", "Z:\\dev\\zero"},
                  {"moxAction", "Compare"}});
    EngineProcess engine(m_prefix.prefix(), {"--once"});
    ASSERT_TRUE(engine.started());
    const bool ended = engine.waitFor(Generous).has_value();
    ASSERT_TRUE(ended) << "the compare never ended";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("is not a regular file"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
}

// The real engine with a real SSH server as node-s beside the folder node node-a.
class RemoteEngineProcessTest : public EngineProcessTest
{
  public:
    void SetUp() override
    {
        const std::string skip = testsupport::sftpSkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_server = std::make_unique<testsupport::SftpServer>();
        nodeFile(m_server->knownHosts());
    }
    void nodeFile(const std::string& knownHosts)
    {
        write("mox/nodes/node-s",
              "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(m_server->port()) +
                  "\r\nUser=" + m_server->user() + "\r\nKey File=" + m_server->clientKey() +
                  "\r\nKnown Hosts File=" + knownHosts + "\r\nDrive C=" + m_server->servedDirectory() +
                  "\r\n");
    }
    std::string served(const std::string& relative) const
    {
        return m_server->servedDirectory() + "/" + relative;
    }
    // Runs one request through `mox-engine --once`; gives the message it was answered with.
    std::string once(const testsupport::Entries& entries)
    {
        write("mox/ret", "");
        testsupport::Entries all{{"ReturnFile", "C:\\mox\\ret"}};
        all.insert(all.end(), entries.begin(), entries.end());
        request("1", all);
        EngineProcess engine(m_prefix.prefix(), {"--once"});
        EXPECT_TRUE(engine.waitFor(Generous)) << "the engine did not end";
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    std::unique_ptr<testsupport::SftpServer> m_server;
};

TEST_F(RemoteEngineProcessTest, EveryActionOnARealMachine)
{
    m_server->writeServedFile("d/there.txt", "bytes from the machine");
    writeHost(nodeA("here.txt"), "bytes from node-a");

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
    EngineProcess engine(m_prefix.prefix(), {});
    ASSERT_TRUE(engine.started());
    // Under way once the hidden partial stands on the machine.
    const auto until = Clock::now() + Generous;
    while (!existsHost(served("d/.target.bin.mox-part")) && Clock::now() < until &&
           !engine.waitFor(std::chrono::milliseconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(existsHost(served("d/.target.bin.mox-part")))
        << "the upload never began: " << read("mox/mox-engine.log");
    engine.signal(SIGTERM);
    const auto status = engine.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the engine did not stop within seconds";
    EXPECT_EQ(readHost(served("d/target.bin")), "old target");
    EXPECT_TRUE(requestWaits("1"));
    EXPECT_EQ(returnedValue("MSGBOX"), "");
}

} // namespace
} // namespace enginetest

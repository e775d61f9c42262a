// The real engine against a real SSH server. POSIX only: the link to remote machines and the test's
// SSH server are built for Linux only so far, so Windows has no remote machines to reach.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine_program.h"
#include "tests/support/sftp_server.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProgram;

// The real engine with a real SSH server as node-s beside the folder node node-a.
class RemoteEngineProcessTest : public EngineTest
{
  public:
    // The skip check comes before the server is made, so a skipped test never starts one; node-s
    // is then written with the server's own known-hosts file, so the engine can reach it.
    void SetUp() override
    {
        const std::string skip = testsupport::sftpSkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_server = std::make_unique<testsupport::SftpServer>();
        nodeFile(m_server->knownHosts());
    }
    ChildProgram startEngine(const std::vector<std::string>& arguments) const
    {
        // Each engine is a child process of the built engine program, run in this test's prefix.
        return enginetest::startEngine(MOX_ENGINE, m_prefix.prefix(), arguments);
    }
    void nodeFile(const std::string& knownHosts)
    {
        // The node file uses CRLF line ends, and Drive C maps to the served directory, so C:\d on
        // node-s is the served folder d.
        write("mox/nodes/node-s",
              "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(m_server->port()) +
                  "\r\nUser=" + m_server->user() + "\r\nKey File=" + m_server->clientKey() +
                  "\r\nKnown Hosts File=" + knownHosts + "\r\nDrive C=" + m_server->servedDirectory() +
                  "\r\n");
    }
    // The path on this host of a file the server serves, used to check what the engine wrote
    // there.
    std::string served(const std::string& relative) const
    {
        return m_server->servedDirectory() + "/" + relative;
    }
    // Runs one request through `mox-engine --once`; gives the message it was answered with.
    std::string once(const testsupport::Entries& entries)
    {
        // The return file is emptied first, so values read afterwards can only come from this
        // request's answer.
        write("mox/ret", "");
        // ReturnFile always comes first; the caller's entries follow in their own order.
        testsupport::Entries all{{"ReturnFile", "C:\\mox\\ret"}};
        all.insert(all.end(), entries.begin(), entries.end());
        request("1", all);
        ChildProgram engine = startEngine({"--once"});
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(engine.waitFor(Generous)) << "the engine did not end";
        // The request no longer waiting shows that the engine took it.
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
    // 22 is the length of "bytes from the machine".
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
    // down.txt is the copy of there.txt made by the step before, so both sides hold 22 bytes.
    EXPECT_NE(once({{"FromName", "node-a"},
                    {"FromPath", "C:\\down.txt"},
                    {"ToName", "node-s"},
                    {"ToPath", "C:\\d\\there.txt"},
                    {"moxAction", "Compare"}})
                  .find("sizes 22 and 22 bytes (the same)"),
              std::string::npos);
    // A rename names only ToName: both paths lie on node-s.
    EXPECT_EQ(once({{"ToName", "node-s"},
                    {"FromPath", "C:\\d\\up.txt"},
                    {"ToPath", "C:\\d\\moved.txt"},
                    {"moxAction", "Rename"}}),
              "");
    EXPECT_EQ(once({{"ToName", "node-s"}, {"ToPath", "C:\\d\\there.txt"}, {"moxAction", "Delete"}}), "");
    // After the rename and the delete, up.txt has become moved.txt and there.txt is gone, so d
    // must hold moved.txt alone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(served("d")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"moved.txt"});

    // node-s now points at known hosts that do not match the server's key, so the listing must
    // fail, and the message must name both that file and the node.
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
    // The empty file is grown to 1 GiB (1073741824 bytes), so the upload lasts long enough to be
    // broken off.
    fs::resize_file(nodeA("big.bin"), 1ull << 30);
    m_server->writeServedFile("d/target.bin", "old target");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromName", "node-a"},
                  {"FromPath", "C:\\big.bin"},
                  {"ToName", "node-s"},
                  {"ToPath", "C:\\d\\target.bin"},
                  {"Overwrite", "Yes"},
                  {"moxAction", "Copy"}});
    // Without --once, the engine keeps running until it is stopped.
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    // Under way once the hidden partial stands on the machine.
    const auto until = Clock::now() + Generous;
    // Polls until the hidden partial appears, the deadline passes or the engine has already ended;
    // waitFor with zero only looks and does not wait.
    while (!existsHost(served("d/.target.bin.mox-part")) && Clock::now() < until &&
           !engine.waitFor(std::chrono::milliseconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(existsHost(served("d/.target.bin.mox-part")))
        << "the upload never began: " << read("mox/mox-engine.log");
    engine.stop();
    const auto status = engine.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the engine did not stop within seconds";
    // The old target must be untouched: only the hidden partial had been written to.
    EXPECT_EQ(readHost(served("d/target.bin")), "old target");
    // The broken-off request stays queued, and no message was returned for it.
    EXPECT_TRUE(requestWaits("1"));
    EXPECT_EQ(returnedValue("MSGBOX"), "");
}

} // namespace
} // namespace enginetest

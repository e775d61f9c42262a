#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/command_line.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

// Runs mox-engine's main over the fixture's prefix, as the program does with $MOXDESK_PREFIX.
class CommandLineTest : public EngineTest
{
  public:
    CommandLineTest() { setenv("MOXDESK_PREFIX", m_prefix.prefix().c_str(), 1); }
    ~CommandLineTest() override { unsetenv("MOXDESK_PREFIX"); }

    int run(const std::vector<std::string>& arguments)
    {
        m_out.str("");
        m_err.str("");
        return engine::runEngine(arguments, m_out, m_err);
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(CommandLineTest, HelpVersionAndUnknownArguments)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(m_out.str().find("--once"), std::string::npos);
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

TEST_F(CommandLineTest, WithoutInputDirectoryItSaysSo)
{
    write("FileLoc", "Temporary path=C:\\TEMP\r\n");
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("VORN_MOX_Input"), std::string::npos) << m_err.str();
}

TEST_F(CommandLineTest, SecondEngineOnTheSameInputDirectoryIsRefused)
{
    const auto lock = m_files.open("C:\\mox\\mox-engine.lock", platform::OpenMode::Append);
    ASSERT_TRUE(lock->tryLock());
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    EXPECT_EQ(run({"--once"}), 1);
    EXPECT_NE(m_err.str().find("another engine"), std::string::npos) << m_err.str();
    EXPECT_TRUE(requestWaits("1"));
}

// True once a handler of this program stands for SIGTERM, in place of the default that ends it.
bool terminationHandled()
{
    struct sigaction current
    {
    };
    ::sigaction(SIGTERM, nullptr, &current);
    return current.sa_handler != SIG_DFL;
}

// Waits until done() holds; the test's own time limit bounds the wait.
template <typename Done> void waitUntil(Done done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(CommandLineTest, RunsUntilTermThenStopsCleanly)
{
    ASSERT_FALSE(terminationHandled());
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
    waitUntil([&] { return ended || (terminationHandled() && !requestWaits("1")); });
    EXPECT_FALSE(ended) << "the engine ended before it was stopped";
    if (!ended)
        std::raise(SIGTERM);
    engineThread.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(read("mox/mox-engine.log").find("stopped"), std::string::npos);
    EXPECT_FALSE(terminationHandled()) << "the default is back once the engine stopped";
}

} // namespace
} // namespace enginetest

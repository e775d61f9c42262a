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

TEST_F(CommandLineTest, RunsUntilTermThenStopsCleanly)
{
    int status = -1;
    std::thread engineThread([&] { status = run({}); });
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    for (int i = 0; i < 200 && requestWaits("1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(requestWaits("1")) << "taken while running";
    std::raise(SIGTERM);
    engineThread.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(read("mox/mox-engine.log").find("stopped"), std::string::npos);
}

} // namespace
} // namespace enginetest

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/services.h"
#include "tests/support/temp_prefix.h"
#include "tools/run_tool.h"

namespace {

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

// The tool over a prefix of its own; the program directory is C:\Prog, where a trace goes.
class DatabankToolTest : public ::testing::Test
{
  protected:
    DatabankToolTest()
    {
        write("FileLoc", "Temporary path=C:\\TEMP\r\n");
        write("TEMP/.keep", "");
        write("Prog/.keep", "");
    }

    Outcome run(const std::vector<std::string>& arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code =
            tools::runTool(arguments, {m_drives, m_files, m_clock, m_environment, m_processes}, out, err);
        return {code, out.str(), err.str()};
    }

    std::string hostC(const std::string& relative) const { return m_prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(hostC(relative), bytes);
    }
    std::string read(const std::string& relative) const
    {
        return testsupport::TempPrefix::readFile(hostC(relative));
    }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix()};
    platform::HostFileSystem m_files{m_drives};
    platform::FakeClock m_clock;
    platform::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes;
};

TEST_F(DatabankToolTest, SetGetRemoveAndDump)
{
    EXPECT_EQ(run({"set", "C:\\db", "Old", "Yes"}).code, 0);
    EXPECT_EQ(run({"set", "C:\\db", "New", "No"}).code, 0);
    EXPECT_EQ(read("db"), "Old=Yes\r\nNew=No\r\n");

    const Outcome got = run({"get", "C:\\db", "old"});
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, "Yes\n");
    EXPECT_EQ(run({"get", "C:\\db", "missing"}).out, "\n");

    EXPECT_EQ(run({"dump", "C:\\db"}).out, "Old=Yes\nNew=No\n");
    EXPECT_EQ(run({"remove", "C:\\db", "OLD"}).code, 0);
    EXPECT_EQ(run({"dump", "C:\\db"}).out, "New=No\n");
    EXPECT_EQ(run({"set", "C:\\db", "New", ""}).code, 0);
    EXPECT_EQ(read("db"), "");
}

TEST_F(DatabankToolTest, HostPathsAreTurnedIntoTheirWindowsForm)
{
    EXPECT_EQ(run({"set", hostC("host.db"), "k", "v"}).code, 0);
    EXPECT_EQ(read("host.db"), "k=v\r\n");

    write("work/.keep", "");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(hostC("work").c_str()), 0);
    platform::DriveMap drives(m_prefix.prefix()); // takes the working directory as it starts
    std::ostringstream out;
    std::ostringstream err;
    const int here = tools::runTool({"set", "./here.db", "k", "1"},
                                    {drives, m_files, m_clock, m_environment, m_processes}, out, err);
    const int up = tools::runTool({"get", "../host.db", "k"},
                                  {drives, m_files, m_clock, m_environment, m_processes}, out, err);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(here, 0) << err.str();
    EXPECT_EQ(up, 0) << err.str();
    EXPECT_EQ(read("work/here.db"), "k=1\r\n");
    EXPECT_EQ(out.str(), "v\n");
}

TEST_F(DatabankToolTest, WrongUsageExitsWithTwoAndTheUsage)
{
    const std::vector<std::vector<std::string>> cases = {
        {},       {"frobnicate", "C:\\db"},        {"get", "C:\\db"}, {"set", "C:\\db", "k"},
        {"dump"}, {"--verbose", "dump", "C:\\db"},
    };
    for (const auto& arguments : cases) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_NE(outcome.err.find("Usage: databank"), std::string::npos);
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: databank"), std::string::npos);
    EXPECT_NE(help.out.find("dump NAME"), std::string::npos);
}

TEST_F(DatabankToolTest, FailureExitsWithOneAndItsCause)
{
    const Outcome outcome = run({"set", "C:\\db", "a=b", "v"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("invalid key"), std::string::npos) << outcome.err;
    EXPECT_EQ(run({"get", "Q:\\db", "k"}).code, 1);
}

TEST_F(DatabankToolTest, TraceKeepsTheFormerLog)
{
    write("Prog/Database_IO.log", "former\r\n");
    EXPECT_EQ(run({"--trace", "set", "C:\\db", "k", "v"}).code, 0);
    EXPECT_EQ(read("Prog/Database_IO.log.x"), "former\r\n");
    EXPECT_NE(read("Prog/Database_IO.log").find(" Methods: Appending. "), std::string::npos);
}

} // namespace

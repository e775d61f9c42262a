#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"
#include "tools/run_tool.h"

namespace {

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

// The tool over a prefix of its own; the program directory is C:\Prog, where a trace goes.
class DatabankToolTest : public ::testing::Test, public testsupport::DriveC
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

    testsupport::FakeClock m_clock;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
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
    // Under a prefix on Windows a host path looks like a path of the prefix's own drives; relative
    // paths are taken from the working directory there too.
    if (testsupport::windowsHost)
        write("host.db", "k=v\r\n");
    else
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

TEST_F(DatabankToolTest, SerialListCommands)
{
    write("list", "File1=a.txt\r\nFile2=b.txt\r\nOther=x\r\n");
    EXPECT_EQ(run({"serial", "C:\\list", "File", "B.TXT"}).out, "2\n");
    EXPECT_EQ(run({"serial", "C:\\list", "File", "none"}).out, "0\n");
    EXPECT_EQ(run({"next", "C:\\list", "File"}).out, "3\n");

    EXPECT_EQ(run({"append", "C:\\list", "File", "c.txt"}).code, 0);
    EXPECT_EQ(read("list"), "File1=a.txt\r\nFile2=b.txt\r\nOther=x\r\nFile3=c.txt\r\n");
    EXPECT_EQ(run({"remove-serial", "C:\\list", "File", "a.txt"}).code, 0);
    EXPECT_EQ(run({"dump", "C:\\list"}).out, "File1=c.txt\nFile2=b.txt\nOther=x\n");
    EXPECT_EQ(run({"remove-all", "C:\\list", "file"}).code, 0);
    EXPECT_EQ(read("list"), "Other=x\r\n");
}

TEST_F(DatabankToolTest, LineCommands)
{
    write("lines", "comment\r\nk = v\r\n\r\n");
    EXPECT_EQ(run({"lines", "C:\\lines"}).out, "2\n");
    EXPECT_EQ(run({"line", "C:\\lines", "2"}).out, "k=v\n");
    const Outcome comment = run({"line", "C:\\lines", "1"});
    EXPECT_EQ(comment.code, 0);
    EXPECT_EQ(comment.out, "");
    EXPECT_EQ(run({"line", "C:\\lines", "two"}).code, 1);
    EXPECT_EQ(run({"lines", "C:\\missing"}).code, 1);
}

TEST_F(DatabankToolTest, CreateAndDelete)
{
    m_clock.set({2004, 12, 11, 22, 12, 5, 0});
    EXPECT_EQ(run({"create", "C:\\made"}).code, 0);
    EXPECT_EQ(read("made"), "INTERNAL FLAG = EXISTS!\r\nTDS = 22:12:05 12-11-2004\r\n");
    EXPECT_EQ(run({"delete", "C:\\made"}).code, 0);
    EXPECT_FALSE(testsupport::TempPrefix::fileExists(hostC("made")));
    EXPECT_EQ(run({"delete", "C:\\made"}).code, 0);
}

} // namespace

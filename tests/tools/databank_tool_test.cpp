/*
 * Tests the databank command-line tool through tools::runTool, over a prefix of its own with a
 * fake clock and environment and a host process starter. Each run collects the exit code and what
 * went to standard output and standard error. The cases cover key commands, serial-list and line
 * commands, create and delete, and host and relative paths. They also cover the usage and version
 * texts, where --trace writes its log, and how each failure exits with 1 and names the databank.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/path_lookups.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"
#include "tools/run_tool.h"

namespace {

// What one run gave: its exit code and the text written to each stream.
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
        // The location databank names C:\TEMP as the temporary path, and the .keep files make
        // C:\TEMP and C:\Prog exist as folders.
        write("FileLoc", "Temporary path=C:\\TEMP\r\n");
        write("TEMP/.keep", "");
        write("Prog/.keep", "");
    }

    Outcome run(const std::vector<std::string>& arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        // Each run gets fresh streams, so out and err hold only this call's output.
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
    // Keys are kept in the order they were first set, each on a line ending in CRLF.
    EXPECT_EQ(read("db"), "Old=Yes\r\nNew=No\r\n");

    // Lookup ignores the case of the key: "old" finds Old.
    const Outcome got = run({"get", "C:\\db", "old"});
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, "Yes\n");
    // A key that is not there prints an empty line.
    EXPECT_EQ(run({"get", "C:\\db", "missing"}).out, "\n");

    EXPECT_EQ(run({"dump", "C:\\db"}).out, "Old=Yes\nNew=No\n");
    EXPECT_EQ(run({"remove", "C:\\db", "OLD"}).code, 0);
    EXPECT_EQ(run({"dump", "C:\\db"}).out, "New=No\n");
    // Setting an empty value removes the key; a databank left with no keys stays as an empty file.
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
    // The working directory belongs to the whole process, so it is kept here and restored before
    // the checks run.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(hostC("work").c_str()), 0);
    platform::DriveMap drives(
        m_prefix.prefix(), platform::HostPathLookups::instance()); // takes the working directory as it starts
    std::ostringstream out;
    std::ostringstream err;
    // Relative to C:\work, "./here.db" is C:\work\here.db and "../host.db" is C:\host.db; both
    // calls share out, and the set prints nothing, so out holds only the get's answer.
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
    // In order: no arguments, an unknown command, get without a key, set without a value, dump
    // without a name, and an unknown option. Each one exits 2 with the usage on standard error and
    // nothing on standard output.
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
    // Asked for, the usage goes to standard output and the exit code is 0.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: databank"), std::string::npos);
    EXPECT_NE(help.out.find("dump NAME"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST_F(DatabankToolTest, VersionIsTheProjectsAndExitsWithZero)
{
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    // MOXDESK_VERSION is a string literal, joined to its neighbours at compile time.
    EXPECT_EQ(version.out, "databank " MOXDESK_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(DatabankToolTest, FailureExitsWithOneAndItsCause)
{
    // A key holding "=" is refused, so the run exits with 1 and the cause.
    const Outcome outcome = run({"set", "C:\\db", "a=b", "v"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("invalid key"), std::string::npos) << outcome.err;
    // Q: is not mapped in this prefix, so reading from it fails.
    EXPECT_EQ(run({"get", "Q:\\db", "k"}).code, 1);
}

TEST_F(DatabankToolTest, TraceKeepsTheFormerLog)
{
    write("Prog/Database_IO.log", "former\r\n");
    EXPECT_EQ(run({"--trace", "set", "C:\\db", "k", "v"}).code, 0);
    // The former log is kept under the name .log.x before the new trace begins.
    EXPECT_EQ(read("Prog/Database_IO.log.x"), "former\r\n");
    EXPECT_NE(read("Prog/Database_IO.log").find(" Methods: Appending. "), std::string::npos);
}

// An installed tool's directory (/usr/bin) takes no file from a normal user: the trace goes to the
// user's state directory, and a trace that no place takes or that cannot start fails no command.
TEST_F(DatabankToolTest, TracingNeverFailsTheCommand)
{
    // Names the variable that gives the user's state base directory.
    const auto& variables = platform::hostpaths::userDirectoryVariables();
    struct Case
    {
        const char* what;
        const char* programDirectory;
        std::string stateBase;
        const char* traceLog; // below drive C:; "" for none
    };
    // In the first case C:\Installed\bin does not exist, so the trace goes below the state base.
    // In the second there is no state base either. In the third the program directory exists, but
    // its former log cannot be moved aside, so no trace is checked.
    const Case cases[] = {
        {"program directory missing", "C:\\Installed\\bin", hostC("state"), "state/moxdesk/Database_IO.log"},
        {"no place for the log", "C:\\Installed\\bin", "", ""},
        {"the former log cannot be kept", "C:\\Prog", hostC("state"), ""},
    };
    write("Prog/Database_IO.log", "former\r\n");
    write("Prog/Database_IO.log.x/.keep", ""); // a folder, which the former log cannot replace
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_environment.setProgramDirectory(c.programDirectory);
        m_environment.setVariable(variables.stateBase, c.stateBase);

        const Outcome outcome = run({"--trace", "set", "C:\\db", "k", c.what});
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        // Each case writes its own description as the value, so the shared databank shows which
        // run wrote it.
        EXPECT_NE(read("db").find(std::string("k=") + c.what), std::string::npos);
        if (*c.traceLog != '\0') {
            EXPECT_NE(read(c.traceLog).find(std::string(" Set [k], [") + c.what), std::string::npos);
        }
    }
    // No case replaced the former log in C:\Prog.
    EXPECT_EQ(read("Prog/Database_IO.log"), "former\r\n");
}

TEST_F(DatabankToolTest, SerialListCommands)
{
    write("list", "File1=a.txt\r\nFile2=b.txt\r\nOther=x\r\n");
    // Members are File1, File2 and so on; serial finds B.TXT as number 2 ignoring case, gives 0
    // for no match, and next gives the first free number, 3, with Other not counted.
    EXPECT_EQ(run({"serial", "C:\\list", "File", "B.TXT"}).out, "2\n");
    EXPECT_EQ(run({"serial", "C:\\list", "File", "none"}).out, "0\n");
    EXPECT_EQ(run({"next", "C:\\list", "File"}).out, "3\n");

    EXPECT_EQ(run({"append", "C:\\list", "File", "c.txt"}).code, 0);
    EXPECT_EQ(read("list"), "File1=a.txt\r\nFile2=b.txt\r\nOther=x\r\nFile3=c.txt\r\n");
    // Removing File1 moves the last member, File3=c.txt, into the gap, so the list reads
    // File1=c.txt and File2=b.txt.
    EXPECT_EQ(run({"remove-serial", "C:\\list", "File", "a.txt"}).code, 0);
    EXPECT_EQ(run({"dump", "C:\\list"}).out, "File1=c.txt\nFile2=b.txt\nOther=x\n");
    // remove-all matches the base name ignoring case and leaves other keys alone.
    EXPECT_EQ(run({"remove-all", "C:\\list", "file"}).code, 0);
    EXPECT_EQ(read("list"), "Other=x\r\n");
}

TEST_F(DatabankToolTest, LineCommands)
{
    write("lines", "comment\r\nk = v\r\n\r\n");
    // Two lines count: "comment" and "k = v"; the trailing empty line does not.
    EXPECT_EQ(run({"lines", "C:\\lines"}).out, "2\n");
    // The line is given as key=value, with the spaces around "=" dropped.
    EXPECT_EQ(run({"line", "C:\\lines", "2"}).out, "k=v\n");
    // A line without "=" prints nothing and still succeeds.
    const Outcome comment = run({"line", "C:\\lines", "1"});
    EXPECT_EQ(comment.code, 0);
    EXPECT_EQ(comment.out, "");
    EXPECT_EQ(run({"line", "C:\\lines", "two"}).code, 1);
    EXPECT_EQ(run({"lines", "C:\\missing"}).code, 1);
}

TEST_F(DatabankToolTest, LineNumbersBelowOneOrNotNumbersAreRefused)
{
    write("lines", "k=v\r\n");
    // Refused: a negative, zero, words, trailing text, an empty string, and a number too large for
    // a 32-bit int; each message names the line number and the databank.
    for (const char* number : {"-1", "0", "two", "1x", "", "99999999999"}) {
        SCOPED_TRACE(number);
        const Outcome outcome = run({"line", "C:\\lines", number});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(std::string("line number")), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("C:\\lines"), std::string::npos) << outcome.err;
    }
}

// What stands at a databank's place (C:\db, a folder C:\folder, nothing in C:\nofolder, a drive
// that the prefix does not map) against what each command needs of it: reading commands need the
// databank, writing ones its folder, removing ones nothing. Every failure names the databank as given.
TEST_F(DatabankToolTest, EveryFailureExitsWithOneAndNamesTheDatabank)
{
    struct Case
    {
        std::vector<std::string> arguments; // the databank's name first after the command
        int code;
        const char* says; // besides the databank's name; "" for success
    };
    // Puts the command and the databank's name first, then the rest of the arguments.
    const auto with = [](const char* command, const std::string& name, std::vector<std::string> rest) {
        std::vector<std::string> arguments = {command, name};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    };
    struct Place
    {
        std::string name;
        const char* reading; // what reading commands say
        const char* writing; // what writing commands say; "" for success
        const char* removing;
    };
    // C:\plain is a plain file, so nothing can be below it; Q: is not mapped; a name ending in a
    // backslash names a folder. Removing from a place where nothing stands succeeds.
    const Place places[] = {
        {"C:\\missing", "does not exist", "", ""},
        {"C:\\folder", "is a folder", "is a folder", "is a folder"},
        {"C:\\nofolder\\db", "does not exist", "the folder C:\\nofolder does not exist", ""},
        {"C:\\plain\\db", "does not exist", "C:\\plain is not a folder", ""},
        {"Q:\\db", "not ready", "not ready", "not ready"},
        {"C:\\nofolder\\", "names a folder", "names a folder", "names a folder"},
    };
    write("folder/.keep", "");
    write("plain", "");
    std::vector<Case> cases;
    for (const Place& place : places) {
        // Writing last: a databank that was missing is made by them.
        for (const auto& reading :
             {with("get", place.name, {"k"}), with("dump", place.name, {}),
              with("serial", place.name, {"File", "x"}), with("next", place.name, {"File"}),
              with("lines", place.name, {}), with("line", place.name, {"1"})})
            cases.push_back({reading, 1, place.reading});
        for (const auto& removing :
             {with("remove", place.name, {"k"}), with("remove-serial", place.name, {"File", "x"}),
              with("remove-all", place.name, {"File"}), with("delete", place.name, {})})
            cases.push_back({removing, *place.removing ? 1 : 0, place.removing});
        for (const auto& writing :
             {with("set", place.name, {"k", "v"}), with("set", place.name, {"k", ""}),
              with("append", place.name, {"File", "x"}), with("create", place.name, {})})
            cases.push_back({writing, *place.writing ? 1 : 0, place.writing});
    }
    // The library reads a hidden file as no databank.
    write(".hidden", "k=v\r\n");
    cases.push_back({{"get", "C:\\.hidden", "k"}, 1, "hidden"});
    // A failure of the library itself names the databank too.
    cases.push_back({{"set", "C:\\db", "a=b", "v"}, 1, "invalid key"});

    for (const Case& c : cases) {
        const std::string shown = c.arguments[0] + " " + c.arguments[1];
        SCOPED_TRACE(shown);
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        if (c.code == 0) {
            EXPECT_EQ(outcome.err, "");
            continue;
        }
        EXPECT_EQ(outcome.out, "");
        // Each failure begins with "databank: " and the databank's name exactly as it was passed
        // on the command line.
        EXPECT_TRUE(outcome.err.starts_with("databank: " + c.arguments[1] + ": ")) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        // No message names a path ending in .new where the databank's own name belongs.
        EXPECT_EQ(outcome.err.find(".new"), std::string::npos) << "names a file of its own: " << outcome.err;
    }
}

TEST_F(DatabankToolTest, AHostPathIsNamedAsGiven)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "host paths beginning with / are a POSIX form";
    const std::string missing = hostC("missing");
    const Outcome reading = run({"get", missing, "k"});
    EXPECT_EQ(reading.code, 1);
    // A host path is shown as given, not in its C: form.
    EXPECT_EQ(reading.err, "databank: " + missing + ": does not exist\n");

    const Outcome writing = run({"set", hostC("nofolder/db"), "k", "v"});
    EXPECT_EQ(writing.code, 1);
    // A write into a folder that does not exist says it cannot be written and names that folder by
    // its host path.
    EXPECT_EQ(writing.err, "databank: " + hostC("nofolder/db") + ": cannot be written: the folder " +
                               hostC("nofolder") + " does not exist\n");

    // A trailing "/" means a folder, which the Windows form of the path would no longer show.
    const Outcome folder = run({"create", hostC("nofolder") + "/"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.err.find("names a folder"), std::string::npos) << folder.err;
    // The refused create made no folder either.
    EXPECT_FALSE(exists("nofolder"));
}

TEST_F(DatabankToolTest, CreateAndDelete)
{
    m_clock.set({2004, 12, 11, 22, 12, 5, 0});
    EXPECT_EQ(run({"create", "C:\\made"}).code, 0);
    // create writes the flag line and a TDS line stamped from the fake clock.
    EXPECT_EQ(read("made"), "INTERNAL FLAG = EXISTS!\r\nTDS = 22:12:05 12-11-2004\r\n");
    EXPECT_EQ(run({"delete", "C:\\made"}).code, 0);
    EXPECT_FALSE(testsupport::TempPrefix::fileExists(hostC("made")));
    // Deleting a databank that is already gone still exits with 0.
    EXPECT_EQ(run({"delete", "C:\\made"}).code, 0);
}

} // namespace

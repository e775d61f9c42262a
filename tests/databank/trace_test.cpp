/*
 * Checks the trace log: the timestamp of each line, where the log is kept, and how StartTrace sets
 * an earlier log aside. It also checks what happens when no place can take the log. DatabankTest
 * tests drive m_data through its fake clock and environment. TraceLogPlaceTest builds Data over a
 * file system that can refuse writes in one directory, with the user's state directory on drive
 * C:. It checks where the log and temporary files end up while databank writes still succeed.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"
#include "platform/path_lookups.h"
#include "basics/windows_path.h"
#include "tests/support/fault_file_system.h"

namespace databanktest {
namespace {

using TraceTest = DatabankTest;

struct TimeCase
{
    basics::DateTime time;
    std::string stamp;
};

TEST_F(TraceTest, LineCarriesDateTimeAndFractionOfTheSecond)
{
    // The stamp is month-day-year then the time. A fraction of the second follows only when it is
    // non-zero, without trailing zeros: 429'687'500 ns is written as .4296875 and 500'000'000 ns
    // as .5.
    const std::vector<TimeCase> cases = {
        {{2004, 12, 11, 22, 24, 5, 0}, "12-11-2004 22:24:05"},
        {{2004, 12, 11, 22, 24, 5, 429'687'500}, "12-11-2004 22:24:05.4296875"},
        {{2003, 1, 2, 4, 5, 6, 500'000'000}, "01-02-2003 04:05:06.5"},
        {{2003, 1, 2, 4, 5, 6, 250'000'000}, "01-02-2003 04:05:06.25"},
        // Just after midnight a fraction is small enough that a number format would need an exponent.
        {{2005, 3, 4, 0, 0, 0, 12'345}, "03-04-2005 00:00:00.000012345"},
        {{2005, 3, 4, 0, 0, 0, 100}, "03-04-2005 00:00:00.0000001"},
        // Single precision keeps 0.123456789 as 0.12345679; seven significant digits are written.
        {{2005, 3, 4, 0, 0, 0, 123'456'789}, "03-04-2005 00:00:00.1234568"},
        {{2005, 3, 4, 0, 0, 0, 999'999'940}, "03-04-2005 00:00:00.9999999"},
    };
    for (const auto& [time, stamp] : cases) {
        // The log is removed before each case so traceLog() holds the one line just written.
        std::remove(hostC("Prog/Database_IO.log").c_str());
        m_clock.set(time);
        m_data.TraceLog("text");
        EXPECT_EQ(traceLog(), stamp + "| text\r\n");
    }
}

TEST_F(TraceTest, LinesAreAppendedToTheLogInTheProgramDirectory)
{
    // A line is appended after the existing "earlier" text, and a text of blanks is kept as it is.
    m_environment.setProgramDirectory("C:\\Prog");
    write("Prog/Database_IO.log", "earlier\r\n");
    m_data.TraceLog("first");
    // One second on the clock moves the stamp from 22:24:05 to 22:24:06.
    m_clock.advance(1);
    m_data.TraceLog("   ");
    EXPECT_EQ(traceLog(), "earlier\r\n"
                          "12-11-2004 22:24:05| first\r\n"
                          "12-11-2004 22:24:06|    \r\n");
    EXPECT_EQ(m_data.RunPath(), "") << "tracing needs no initialization";
}

TEST_F(TraceTest, LogThatCannotBeOpenedFails)
{
    // C:\Missing names no directory on the drive, and TraceLog throws instead of writing.
    m_environment.setProgramDirectory("C:\\Missing");
    EXPECT_THROW(m_data.TraceLog("x"), platform::Failure);
}

struct StartCase
{
    const char* what;
    bool keepOld;
    bool logBefore;
    bool olderBefore;
    std::string logAfter;   // "-" for no file
    std::string olderAfter; // "-" for no file
};

TEST_F(TraceTest, StartTraceKeepsOneOlderLogOnRequest)
{
    // keepOld true moves the log to Database_IO.log.x, replacing any older copy, and removes the
    // older copy when there is no log. keepOld false removes the log and leaves an older copy
    // untouched. In every case no log remains until the next line is written.
    const std::vector<StartCase> cases = {
        {"keep, both present", true, true, true, "-", "log"},
        {"keep, only the log", true, true, false, "-", "log"},
        {"keep, only the older copy", true, false, true, "-", "-"},
        {"keep, none", true, false, false, "-", "-"},
        {"discard, both present", false, true, true, "-", "older"},
        {"discard, only the log", false, true, false, "-", "-"},
    };
    for (const auto& c : cases) {
        std::remove(hostC("Prog/Database_IO.log").c_str());
        std::remove(hostC("Prog/Database_IO.log.x").c_str());
        if (c.logBefore)
            write("Prog/Database_IO.log", "log");
        if (c.olderBefore)
            write("Prog/Database_IO.log.x", "older");
        // A fresh Data for each case, since StartTrace switches tracing on for the object it is
        // called on.
        databank::Data data({m_drives, m_files, m_clock, m_environment, m_processes});

        data.StartTrace(c.keepOld);
        EXPECT_TRUE(data.TracingOn()) << c.what;
        EXPECT_EQ(exists("Prog/Database_IO.log") ? read("Prog/Database_IO.log") : "-", c.logAfter) << c.what;
        EXPECT_EQ(exists("Prog/Database_IO.log.x") ? read("Prog/Database_IO.log.x") : "-", c.olderAfter)
            << c.what;
    }
}

TEST_F(TraceTest, NextLineAfterStartTraceBeginsANewLog)
{
    write("Prog/Database_IO.log", "old line\r\n");
    m_data.StartTrace(true);
    m_data.TraceLog("new");
    EXPECT_EQ(traceLog(), "12-11-2004 22:24:05| new\r\n");
    // StartTrace(true) moved the old log aside, so the first line written afterwards starts a new
    // file.
    EXPECT_EQ(read("Prog/Database_IO.log.x"), "old line\r\n");
}

// Makes directory an installed program's directory (/usr/bin) in files: a normal user lists it and
// reads its files, but may make, change, move or delete nothing in it.
void makeReadOnly(testsupport::FaultFileSystem& files, const std::string& directory)
{
    // refuseIn throws AccessDenied for any path whose parent equals directory, compared as Windows
    // paths; each hook holds its own copy.
    const auto refuseIn = [directory = basics::WindowsPath(directory)](std::string_view path) {
        if (basics::WindowsPath(std::string(path)).parent() == directory)
            throw platform::Failure(platform::FailureKind::AccessDenied,
                                    "Cannot write " + std::string(path) + ": denied");
    };
    // Opening for reading is let through, so files in the directory can still be read.
    files.before(testsupport::Call::Open, [refuseIn](const testsupport::CallSeen& call) {
        if (call.mode != platform::OpenMode::Read)
            refuseIn(call.path);
    });
    // A rename is refused when either its source or its target lies in the directory.
    files.before(testsupport::Call::Rename, [refuseIn](const testsupport::CallSeen& call) {
        refuseIn(call.source);
        refuseIn(call.path);
    });
    files.before(testsupport::Call::Remove,
                 [refuseIn](const testsupport::CallSeen& call) { refuseIn(call.path); });
}

// The trace log of a program whose directory may take no file goes to the user's state directory,
// which the test puts on drive C:.
class TraceLogPlaceTest : public DatabankTest
{
  protected:
    TraceLogPlaceTest()
    {
        // FileLoc names C:\TEMP as the temporary path, TEMP is made to exist, and the state base
        // variable points at a host folder on C:.
        write("FileLoc", "Temporary path=C:\\TEMP\r\n");
        write("TEMP/.keep", "");
        m_environment.setVariable(platform::hostpaths::userDirectoryVariables().stateBase, hostC("state"));
    }

    // Builds a Data with the fixture's drives, clock, environment and processes but the given file
    // system, so a test can put a FaultFileSystem in between.
    databank::Data dataOver(platform::FileSystem& files)
    {
        return databank::Data({m_drives, files, m_clock, m_environment, m_processes});
    }

    static constexpr const char* StateLog = "state/moxdesk/Database_IO.log";
};

TEST_F(TraceLogPlaceTest, AProgramDirectoryThatTakesNoFileSendsTheLogToTheStateDirectory)
{
    testsupport::FaultFileSystem readOnly(m_files);
    makeReadOnly(readOnly, "C:\\Prog");
    struct Case
    {
        const char* what;
        const char* programDirectory;
        platform::FileSystem& files;
    };
    // Two ways the program directory takes no file: C:\Prog refuses writes through readOnly, and
    // C:\Installed\bin does not exist.
    const Case cases[] = {
        {"read-only", "C:\\Prog", readOnly},
        {"missing", "C:\\Installed\\bin", m_files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round restores the state log to "former" and removes its older copy and the
        // databank, so StartTrace(true) must move "former" to the .x copy in both cases.
        write(StateLog, "former\r\n");
        std::remove(hostC(std::string(StateLog) + ".x").c_str());
        std::remove(hostC("db").c_str());
        m_environment.setProgramDirectory(c.programDirectory);
        databank::Data data = dataOver(c.files);

        data.StartTrace(true);
        data.Set("C:\\db", "k", c.what);

        EXPECT_EQ(read(std::string(StateLog) + ".x"), "former\r\n");
        // The Set's trace line, with the case's own text as value, lands in the state log.
        EXPECT_NE(read(StateLog).find(std::string(" Set [k], [") + c.what + "]\r\n"), std::string::npos)
            << read(StateLog);
        EXPECT_FALSE(exists("Prog/Database_IO.log"));
    }
}

TEST_F(TraceLogPlaceTest, AWritableProgramDirectoryKeepsTheLogAndMakesNoStateDirectory)
{
    m_data.StartTrace(true);
    // StartTrace learns whether the program directory can take the log, yet no log file exists
    // until a line is written.
    EXPECT_FALSE(exists("Prog/Database_IO.log")) << "looking whether the log can be written leaves none";
    m_data.Set("C:\\db", "k", "v");

    EXPECT_NE(traceLog().find(" Set [k], [v]\r\n"), std::string::npos) << traceLog();
    // With a writable program directory, the state directory is never made.
    EXPECT_FALSE(exists("state"));
}

TEST_F(TraceLogPlaceTest, ATraceLineThatCannotBeWrittenFailsNoOperation)
{
    struct Case
    {
        const char* what;
        const char* programDirectory;
        std::string stateBase;
        bool logBecomesAFolder;
    };
    // In the first case the log's path becomes a folder after StartTrace, so later lines cannot be
    // written there. In the second, the program directory is missing and both state base and home
    // are empty, which leaves no place for the log.
    const Case cases[] = {
        {"the log turns into a folder", "C:\\Prog", hostC("state"), true},
        {"no place takes the log", "C:\\Installed\\bin", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_environment.setProgramDirectory(c.programDirectory);
        m_environment.setVariable(platform::hostpaths::userDirectoryVariables().stateBase, c.stateBase);
        m_environment.setVariable(platform::hostpaths::userDirectoryVariables().home, "");
        databank::Data data = dataOver(m_files);
        data.StartTrace(false);
        if (c.logBecomesAFolder)
            write("Prog/Database_IO.log/.keep", "");

        // Set, Query, RemoveEntry and CountLines all complete although no trace line can be
        // written.
        data.Set("C:\\db", "k", c.what);
        EXPECT_EQ(data.Query("C:\\db", "k"), c.what);
        data.RemoveEntry("C:\\db", "k");
        EXPECT_EQ(data.CountLines("C:\\db"), 0);
        // A swap file its writer left behind is taken over, which is traced: the write goes ahead.
        write("TEMP/DSP.C.db.TMP", "stale\r\n");
        data.Set("C:\\db", "k", "after a takeover");
        EXPECT_EQ(data.Query("C:\\db", "k"), "after a takeover");
        EXPECT_FALSE(exists("TEMP/DSP.C.db.TMP"));
        EXPECT_THROW(data.TraceLog("x"), platform::Failure);
        // Removes the moved-aside copies of the taken-over swap file, which carry a suffix after
        // DSP.C.db.TMP, before the next round.
        for (const std::string& name : m_files.listFiles("C:\\TEMP\\DSP.C.db.TMP.*"))
            m_files.remove("C:\\TEMP\\" + name);
    }
}

// An installed program writes nothing into its directory, whoever runs it (root may write into
// /usr/bin): the trace log goes where the program's log goes, the state directory, and so does the
// temporary directory of a location and an environment that name none.
TEST_F(TraceLogPlaceTest, AnInstalledProgramKeepsItsFilesOutOfItsDirectoryEvenWhereItTakesFiles)
{
    m_environment.setProgramInstalled(true);
    // FileLoc names only an input entry and no temporary path.
    write("FileLoc", "VORN_MOX_Input=C:\\in\r\n");
    databank::Data data = dataOver(m_files);
    data.StartTrace(false);
    data.Set("C:\\db", "k", "v");

    EXPECT_NE(read(StateLog).find(" Set [k], [v]\r\n"), std::string::npos) << read(StateLog);
    EXPECT_FALSE(exists("Prog/Database_IO.log"));
    // With no temporary path named, TempDir is the state directory as well, spelled in the drive
    // map's Windows form.
    EXPECT_EQ(data.TempDir(), m_drives.toWindows(hostC("state/moxdesk")));
    // Nothing at all was written into C:\Prog.
    EXPECT_EQ(m_files.listFiles("C:\\Prog\\*"), std::vector<std::string>{});
}

} // namespace
} // namespace databanktest

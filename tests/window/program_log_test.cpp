#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

#include "platform/failure.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/log_rollover.h"
#include "tests/support/window_fixture.h"
#include "window/main_window.h"
#include "window/program_log.h"

namespace {

class ProgramLogTest : public windowtest::WindowTest
{
};

// An installed program's directory (/usr/bin) is not the user's to write: its log goes to the user's
// state directory instead, which the host's drive Z: shows.
class InstalledProgramLogTest : public windowtest::WindowTest
{
  protected:
    InstalledProgramLogTest()
    {
        m_prefix.addDrive('Z', "/");
        m_environment.setVariable("HOME", m_prefix.root() + "/home");
    }

    std::string stateLogHostPath() const
    {
        return m_prefix.root() + "/home/.local/state/moxdesk/MOXDESK.LOG";
    }

    testsupport::FaultInjector m_faults;
    testsupport::FaultFileSystem m_faultyFiles{m_files, &m_faults};
};

TEST_F(ProgramLogTest, EachWriteIsOneLineEndedByCrLf)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\Prog");

    log.write("MOX return file: C:\\r");
    log.write("");
    log.write("3 - Current serial number: " + window::ProgramLog::number(1));
    log.flush();

    EXPECT_EQ(read("Prog/MOXDESK.LOG"), "MOX return file: C:\\r\r\n\r\n3 - Current serial number:  1 \r\n");
}

TEST_F(ProgramLogTest, OpeningReplacesAnEarlierLogAndHoldsAFileNumber)
{
    write("Prog/MOXDESK.LOG", "an earlier run\r\n");
    window::ProgramLog log;

    log.open(m_files, "C:\\Prog");

    EXPECT_EQ(read("Prog/MOXDESK.LOG"), "");
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 2);
}

TEST_F(ProgramLogTest, ADrivesRootHoldsTheLogWithoutADoubledBackslash)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\");
    log.write("x");
    log.flush();

    EXPECT_EQ(read("MOXDESK.LOG"), "x\r\n");
}

TEST_F(ProgramLogTest, WritesToALogThatCouldNotBeOpenedAreSkipped)
{
    window::ProgramLog log;
    EXPECT_THROW(log.open(m_files, "C:\\Missing"), platform::Failure);

    log.write("nothing");

    EXPECT_FALSE(exists("Missing/MOXDESK.LOG"));
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 1);
}

// A line may quote a text from outside of any length (a message, a databank value): the log keeps its
// start and says that it was cut.
TEST_F(ProgramLogTest, LongLineIsCutSayingSo)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\Prog");

    log.write("2.5 - Constructed message: [" + std::string(100'000, 'x') + "]");
    log.write("next");
    log.flush();

    const std::string written = read("Prog/MOXDESK.LOG");
    EXPECT_EQ(written.rfind("2.5 - Constructed message: [xxx", 0), 0u);
    EXPECT_LT(written.size(), window::ProgramLog::MaxLineBytes + 100);
    EXPECT_TRUE(written.ends_with("x [line cut, 100029 bytes in all]\r\nnext\r\n")) << written.substr(8000);
}

// Lines reach the file, in the order written, by every flush and when the log ends; a refresh's worth
// of lines (far more than one write gathers) loses none.
TEST_F(ProgramLogTest, LinesReachTheFileByEachFlushAndWhenTheLogEnds)
{
    std::string expected;
    {
        window::ProgramLog log;
        log.open(m_files, "C:\\Prog");
        log.write("first");
        log.flush();
        expected = "first\r\n";
        EXPECT_EQ(read("Prog/MOXDESK.LOG"), expected);
        log.flush();
        EXPECT_EQ(read("Prog/MOXDESK.LOG"), expected);

        for (int n = 1; n <= 40000; ++n) {
            const std::string line = "3 - Current serial number: " + window::ProgramLog::number(n);
            log.write(line);
            expected += line + "\r\n";
        }
        log.flush();
        EXPECT_EQ(read("Prog/MOXDESK.LOG"), expected);
        log.write("");
        log.write("last");
        expected += "\r\nlast\r\n";
    }
    EXPECT_EQ(read("Prog/MOXDESK.LOG"), expected);
}

// A log that would pass its bound moves aside as MOXDESK.LOG.1 (one older file, replaced each time)
// and a new MOXDESK.LOG starts; no line is lost or split between the two. Each flush hands "lineN"
// (7 bytes with its line end) to the file, so a bound of 16 bytes takes two.
TEST_F(ProgramLogTest, ALogAtItsBoundRollsOverKeepingOneOlderFile)
{
    const auto line = [](char number) { return std::string("line") + number + "\r\n"; };
    for (const testsupport::RollOverCase& c : testsupport::TwoLineLogCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(hostC("Prog/MOXDESK.LOG.1"));
        {
            window::ProgramLog log(16);
            log.open(m_files, "C:\\Prog");
            for (int n = 1; n <= c.lines; ++n) {
                log.write("line" + std::to_string(n));
                log.flush();
            }
        }
        EXPECT_EQ(read("Prog/MOXDESK.LOG"), testsupport::numberedLines(c.current, line));
        if (std::string(c.older) == "-")
            EXPECT_FALSE(exists("Prog/MOXDESK.LOG.1"));
        else
            EXPECT_EQ(read("Prog/MOXDESK.LOG.1"), testsupport::numberedLines(c.older, line));
    }
}

// The window's log is whole after start-up and after each tick.
TEST_F(ProgramLogTest, WindowLogIsWholeAfterStartUpAndEachTick)
{
    writeCluster({});
    startWindow();
    const std::string afterStartUp = programLog();
    EXPECT_NE(afterStartUp.find("About to read OLM cluster nodes (1)\r\n\r\n"), std::string::npos)
        << afterStartUp;

    write("MOX/Return", "CurrentDir=C:\\x\r\nFile1=a\r\nIsADir1=No\r\nNew=Yes\r\n");
    auto* timer = control<QTimer>("RRefresh");
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
    EXPECT_EQ(programLog(), afterStartUp +
                                "Determined to refresh (3)\r\n3 - Got current remote directory path: "
                                "C:\\x\r\n3 - About to clear the boxes\r\n3 - Current serial number:  1 "
                                "\r\n3 - Got entry: a\r\nAdded as a file\r\n3 - Current serial number:  2 "
                                "\r\n3 - Got entry: \r\nAbout to set <Old> entry to <Yes>\r\n\r\n");
}

TEST_F(InstalledProgramLogTest, AProgramDirectoryThatRefusesTheLogSendsItToTheStateDirectory)
{
    for (const int refusal : {EACCES, EPERM, EROFS}) {
        SCOPED_TRACE(refusal);
        std::filesystem::remove_all(m_prefix.root() + "/home");
        m_faults.failAt(1, refusal); // the log's open in the program's directory
        window::ProgramLog log;

        log.openWhereWritable({m_drives, m_faultyFiles, m_clock, m_environment, m_processes});
        log.write("MOX return file: C:\\r");
        log.flush();

        EXPECT_EQ(testsupport::TempPrefix::readFile(stateLogHostPath()), "MOX return file: C:\\r\r\n");
        EXPECT_FALSE(exists("Prog/MOXDESK.LOG"));
    }
}

TEST_F(InstalledProgramLogTest, AWritableProgramDirectoryKeepsTheLogAndMakesNoStateDirectory)
{
    window::ProgramLog log;
    log.openWhereWritable(services());
    log.write("here");
    log.flush();

    EXPECT_EQ(read("Prog/MOXDESK.LOG"), "here\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_prefix.root() + "/home/.local"));
}

TEST_F(InstalledProgramLogTest, WhenNeitherPlaceTakesTheLogItStaysClosed)
{
    m_faults.failAt(1, EACCES, testsupport::FaultInjector::Persistence::ForGood);
    window::ProgramLog log;

    EXPECT_THROW(log.openWhereWritable({m_drives, m_faultyFiles, m_clock, m_environment, m_processes}),
                 platform::Failure);
    log.write("nothing");
    log.flush();

    EXPECT_FALSE(std::filesystem::exists(stateLogHostPath()));
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 1);
}

// An installed program writes nothing into its directory, even where it could (root may write into
// /usr/bin): its log goes to the state directory.
TEST_F(InstalledProgramLogTest, AnInstalledProgramLogsIntoTheStateDirectoryEvenWhereItsOwnTakesFiles)
{
    m_environment.setProgramInstalled(true);
    window::ProgramLog log;
    log.openWhereWritable(services());
    log.write("here");
    log.flush();

    EXPECT_EQ(testsupport::TempPrefix::readFile(stateLogHostPath()), "here\r\n");
    EXPECT_FALSE(exists("Prog/MOXDESK.LOG"));
}

// Where no state directory can be had either, an installed window keeps nothing rather than write
// into its directory: neither its log nor its size and place.
TEST_F(InstalledProgramLogTest, AnInstalledWindowWithoutAStateDirectoryWritesNothingIntoItsDirectory)
{
    writeCluster({"node-a"});
    m_environment.setProgramInstalled(true);
    m_environment.setVariable("HOME", "");
    m_environment.setVariable("XDG_STATE_HOME", "");

    startWindow();
    m_window->close();
    m_window.reset();

    EXPECT_EQ(m_files.listFiles("C:\\Prog\\*"), std::vector<std::string>{});
}

// The window opens its log at start-up: with a program directory it cannot write into, the start-up
// lines land in the state directory, $XDG_STATE_HOME/moxdesk when that is set.
TEST_F(InstalledProgramLogTest, WindowStartedFromAnUnwritableDirectoryLogsIntoTheStateDirectory)
{
    writeCluster({"node-a"});
    m_environment.setProgramDirectory("C:\\Installed\\bin"); // missing, so nothing can be written there
    m_environment.setVariable("XDG_STATE_HOME", m_prefix.root() + "/state");

    startWindow();
    m_window.reset();

    const std::string log = testsupport::TempPrefix::readFile(m_prefix.root() + "/state/moxdesk/MOXDESK.LOG");
    EXPECT_NE(log.find("1 - Found and added node: node-a\r\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(m_prefix.root() + "/home/.local"));
}

// The window's size is kept where its log is: an installed program keeps it in the state directory.
TEST_F(InstalledProgramLogTest, WindowStartedFromAnUnwritableDirectoryKeepsItsSizeInTheStateDirectory)
{
    writeCluster({"node-a"});
    m_environment.setProgramDirectory("C:\\Installed\\bin"); // missing, so nothing can be written there
    m_environment.setVariable("XDG_STATE_HOME", m_prefix.root() + "/state");

    startWindow();
    const QSize larger = m_window->size() + QSize(30, 60);
    m_window->resize(larger);
    m_window->close();
    m_window.reset();
    const std::string kept =
        testsupport::TempPrefix::readFile(m_prefix.root() + "/state/moxdesk/MOXDESK.DAT");
    EXPECT_TRUE(kept.starts_with("Window=")) << kept;

    startWindow();
    EXPECT_EQ(m_window->size(), larger);
}

TEST(ProgramLogNumber, HasTheSignsPlaceBeforeAndOneBlankAfter)
{
    EXPECT_EQ(window::ProgramLog::number(0), " 0 ");
    EXPECT_EQ(window::ProgramLog::number(7), " 7 ");
    EXPECT_EQ(window::ProgramLog::number(32767), " 32767 ");
    EXPECT_EQ(window::ProgramLog::number(-3), "-3 ");
    EXPECT_EQ(window::ProgramLog::number(std::numeric_limits<std::int32_t>::min()), "-2147483648 ");
}

} // namespace

#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QTimerEvent>

#include "basics/name_match.h"
#include "databank/text.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/window_fixture.h"

namespace {

constexpr const char* Skipped = "A step could not be carried out and was skipped: ";

// How often text stands in bytes.
int occurrences(const std::string& bytes, const std::string& text)
{
    int count = 0;
    for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size()))
        ++count;
    return count;
}

// The window's steps that fail and are skipped: each is said in the log and the status bar.
class HeardFailuresTest : public windowtest::WindowTest
{
  protected:
    HeardFailuresTest() { writeCluster({"node-a"}); }

    void start()
    {
        startWindow();
        m_window->show();
        // The test ticks the poll timer itself.
        control<QTimer>("RRefresh")->start(24 * 3600 * 1000);
    }

    void tick()
    {
        auto* timer = control<QTimer>("RRefresh");
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }

    std::string notice() const { return control<QLabel>("StatusNotice")->text().toStdString(); }
};

// The listing command cannot be started: the request is still written, as the handler goes on past
// a step that fails, and the log and the status bar say which step failed and why.
TEST_F(HeardFailuresTest, AStepSkippedIsSaidAndTheHandlerGoesOn)
{
    write("MOX/Input/.keep", "");
    m_processes.setFailing(true);
    start();

    EXPECT_TRUE(exists("MOX/Input/1"));
    const std::string said = std::string(Skipped) + "Cannot start lister --quiet";
    EXPECT_EQ(occurrences(programLog(), said), 1) << programLog();
    EXPECT_EQ(notice(), said);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

// A window over a file system the test makes refuse calls.
class RefusingFilesTest : public HeardFailuresTest
{
  protected:
    platform::Services refusingServices()
    {
        return {m_drives, m_refusing, m_clock, m_environment, m_processes};
    }

    testsupport::FaultFileSystem m_refusing{m_files};
    databank::Data m_refusingData{refusingServices()};
};

// Building the window fills the local lists before its log is open and before its status bar
// stands: a failure there is kept, and said in both once they are there, before the start-up's
// own lines.
TEST_F(RefusingFilesTest, AFailureWhileTheWindowIsBuiltIsSaidOnceItStands)
{
    write("MOX/Input/.keep", "");
    const std::string cause = "Cannot list C:\\*: Input/output error";
    m_refusing.fail(testsupport::Call::ListEntries, platform::Failure(platform::FailureKind::Io, cause));
    m_window = std::make_unique<window::Window>(m_refusingData, refusingServices(), m_dialogs);
    m_refusing.clear(testsupport::Call::ListEntries);

    m_window->load();
    m_window->show();

    const std::string log = programLog();
    const std::string said = std::string(Skipped) + cause;
    EXPECT_EQ(log.rfind(said + "\r\nMOX return file: ", 0), 0u) << log;
    EXPECT_EQ(occurrences(log, Skipped), 1) << log;
    EXPECT_EQ(notice(), said);
}

class UnreadableReturnTest : public RefusingFilesTest
{
  protected:
    // Refuses to open the return databank once told to, as a databank the user may no longer read.
    void refuseTheReturnDatabank()
    {
        m_refusing.fail(testsupport::Call::Open,
                        platform::Failure(platform::FailureKind::AccessDenied,
                                          "Cannot open C:\\MOX\\Return: Permission denied"),
                        [](const testsupport::CallSeen& call) {
                            return basics::equalsIgnoringCase(call.path, "C:\\MOX\\Return");
                        });
    }
};

// A return databank that cannot be read: every tick fails to read it, and the failure is said once,
// with its cause, not at every tick.
TEST_F(UnreadableReturnTest, AReadThatFailsAtEveryTickIsSaidOnce)
{
    m_window = std::make_unique<window::Window>(m_refusingData, refusingServices(), m_dialogs);
    m_window->load();
    m_window->show();
    control<QTimer>("RRefresh")->start(24 * 3600 * 1000);
    writeDatabank("MOX/Return", {{"CurrentDir", "C:"}, {"New", "Yes"}});
    refuseTheReturnDatabank();

    for (int i = 0; i < 4; ++i)
        tick();

    const std::string log = programLog();
    const std::string said = std::string(Skipped) + "Cannot open C:\\MOX\\Return: Permission denied";
    EXPECT_EQ(occurrences(log, said), 1) << log;
    EXPECT_EQ(occurrences(log, Skipped), 1) << log;
    EXPECT_NE(notice().find("Cannot open C:\\MOX\\Return: Permission denied"), std::string::npos) << notice();
}

} // namespace

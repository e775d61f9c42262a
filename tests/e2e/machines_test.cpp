// A machine added from the window, then listed by the real engine over SFTP. POSIX only: the link
// to remote machines and the test's SSH server are built for Linux only so far.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "databank/data.h"
#include "tests/support/engine_process.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/host_prefix.h"
#include "tests/support/list_views.h"
#include "tests/support/sftp_server.h"
#include "tests/support/temp_prefix.h"
#include "window/machine_dialog.h"
#include "window/main_window.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The machine running the tests is shared and slow at times: waits end when the window shows what
// is awaited, and give up only after this long.
constexpr int WaitMs = 60000;

// MOXDESK in this process, offscreen, the real mox-engine as a child process on the same prefix, and
// the test's own SSH server: a cluster that has no node yet.
class MachinesEndToEndTest : public ::testing::Test
{
  protected:
    // The SFTP server is set up first, because without it the test is skipped; the prefix files
    // come next, because the engine reads them when it starts; the window is built last, on the
    // same prefix.
    void SetUp() override
    {
        m_server = testsupport::sftpServerIfPossible();
        // GTEST_SKIP returns from SetUp, so the test body does not run.
        if (!m_server)
            GTEST_SKIP() << testsupport::sftpSkipReason();
        // One directory and one file, so the listing of the new machine's C: is expected to show
        // exactly docs and readme.txt.
        m_server->writeServedFile("docs/plan.txt", "the plan\n");
        m_server->writeServedFile("readme.txt", "read me\n");

        // FileLoc gives each engine role a folder under C:\MOX, with CRLF line ends like the other
        // prefix files.
        write(hostC("FileLoc"), "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                                "OLMK Settings=C:\\MOX\\Settings\r\nOLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                                "Temporary path=C:\\MOX\\Temp\r\n");
        write(hostC("MOX/Settings"), "Describtion=Desk One\r\n");
        // The Nodes folder holds OLMCREATE.DIR and no node file, so the cluster has no node until
        // the dialog adds one.
        write(hostC("MOX/Nodes/OLMCREATE.DIR"), "");
        fs::create_directories(hostC("MOX/Input"));
        fs::create_directories(hostC("MOX/Temp"));
        fs::create_directories(hostC("Prog"));
        // XDG_STATE_HOME is pointed at a folder inside the prefix's drive C.
        m_host.environment.setVariable("XDG_STATE_HOME", hostC("State"));

        // Waits up to WaitMs, and reports the engine's own error when the start fails.
        ASSERT_TRUE(m_engine.start(MOX_ENGINE, m_host.prefix.prefix(), WaitMs)) << m_engine.error();

        m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
        m_window->load();
        m_window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the engine is stopped.
        m_window.reset();
        EXPECT_TRUE(m_engine.stop(WaitMs)) << "mox-engine did not stop on SIGTERM";
        // The engine's output and log are printed only for a failed test, with "(none)" when no
        // log file was written.
        if (HasFailure())
            std::cerr << "--- mox-engine output ---\n"
                      << m_engine.output() << "--- mox-engine.log ---\n"
                      << readIfThere(hostC("MOX/mox-engine.log")) << "--- end ---\n";
    }

    // Joins with '/', so hostC("MOX/Nodes") is driveC() followed by "/MOX/Nodes".
    std::string hostC(const std::string& relative) const { return m_host.prefix.driveC() + "/" + relative; }
    static void write(const std::string& hostPath, const std::string& bytes)
    {
        testsupport::TempPrefix::writeFile(hostPath, bytes);
    }
    static std::string readIfThere(const std::string& hostPath)
    {
        return fs::exists(hostPath) ? testsupport::TempPrefix::readFile(hostPath) : "(none)\n";
    }

    // Finds the child by object name; a missing one records a non-fatal failure naming it and
    // yields nullptr.
    template <typename Control> Control* in(QObject* holder, const char* name) const
    {
        auto* found = holder->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Selecting all and deleting first means the typed text replaces any default; keyClicks then
    // types it key by key, as a user would.
    void type(QObject* dialog, const char* field, const std::string& text)
    {
        auto* edit = in<QLineEdit>(dialog, field);
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    Lines entries(const char* list) const
    {
        return testsupport::shownTexts(*in<QAbstractItemView>(m_window.get(), list));
    }

    testsupport::HostPrefix m_host;
    // m_data is built from m_host.services(), so m_host must stay declared before it.
    databank::Data m_data{m_host.services()};
    testsupport::FakeDialogs m_dialogs;
    std::unique_ptr<testsupport::SftpServer> m_server;
    std::unique_ptr<window::Window> m_window;
    testsupport::EngineProcess m_engine;
};

TEST_F(MachinesEndToEndTest, AMachineAddedInTheWindowIsListedByTheEngine)
{
    // Triggering the action opens the machine dialog, which is then found by its object name.
    in<QAction>(m_window.get(), "AddMachine")->trigger();
    auto* dialog = m_window->findChild<window::MachineDialog*>(QStringLiteral("MachineDialog"));
    ASSERT_NE(dialog, nullptr);
    type(dialog, "MachineName", "node-s");
    type(dialog, "MachineHost", "127.0.0.1");
    type(dialog, "MachinePort", std::to_string(m_server->port()));
    type(dialog, "MachineUser", m_server->user());
    type(dialog, "MachineKeyFile", m_server->clientKey());
    // The drive table's first row gets the served directory in column 1, so the served files are
    // expected at C:.
    in<QTableWidget>(dialog, "MachineDrives")
        ->item(0, 1)
        ->setText(QString::fromStdString(m_server->servedDirectory()));
    // The single dialog expected is the host-key question (checked below); answering Yes accepts
    // the server's key.
    m_dialogs.setNextAnswer(window::button::Yes);
    QTest::mouseClick(in<QPushButton>(dialog, "MachineOk"), Qt::LeftButton);

    // True only when the current remote directory and both lists match exactly, in order.
    const auto shows = [&](const std::string& directory, const Lines& directories, const Lines& files) {
        return m_window->state().CurrentRemoteDir == directory && entries("RDirList") == directories &&
               entries("RFileList") == files;
    };
    // The engine lists over SFTP asynchronously, so the test polls until the window shows the
    // result or WaitMs runs out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("C:", {"docs"}, {"readme.txt"}); }, WaitMs))
        << "shows " << m_window->state().CurrentRemoteDir << " with " << entries("RFileList").size()
        << " files";
    ASSERT_EQ(m_dialogs.shown().size(), 1U) << m_dialogs.shown().back().text;
    EXPECT_EQ(m_dialogs.shown().front().title, "Host key");
}

} // namespace

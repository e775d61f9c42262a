/*
 * Tests how the window adds, edits and removes machines: nodes whose files in C:\MOX\Nodes name a
 * host reached over sftp, unlike folder nodes. MachinesTest starts the window over a written
 * cluster, drives the machine dialog through its named child controls and reads what the window
 * leaves behind: node files, the known_hosts file under the state directory, the requests in
 * MOX/Input, and the message boxes recorded by m_dialogs. Each test queues the answer to a box
 * with setNextAnswer before the click that raises it. MachinesWithServerTest adds a local SFTP
 * server whose host key the window must read and pin, and skips when none can be started.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "engine_link/host_keys.h"
#include "platform/loopback.h"
#include "tests/support/sftp_server.h"
#include "tests/support/window_fixture.h"
#include "window/list_controls.h"
#include "window/machine_dialog.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Drives = std::vector<std::pair<std::string, std::string>>;

// Upper bound, in milliseconds, for each qWaitFor in boxesShown and dialogClosed; 30000 is thirty
// seconds.
constexpr int WaitMs = 30000;
// The style the host-key question must carry: Yes/No buttons, the question icon and the second
// button as default, the style flags combined by addition.
constexpr int Question = window::style::YesNo + window::style::Question + window::style::DefaultButton2;

// The window over a cluster whose nodes are in C:\MOX\Nodes, with the state directory C:\State; the
// poll timer never ticks by itself.
class MachinesTest : public windowtest::WindowTest
{
  protected:
    // Pointing XDG_STATE_HOME at C:\State puts the window's known_hosts where knownHostsHostPath
    // looks, and .keep makes MOX/Input exist before any request is written; takeRequests skips it.
    MachinesTest()
    {
        m_environment.setVariable("XDG_STATE_HOME", hostC("State"));
        write("MOX/Input/.keep", "");
    }

    // The timer is started only after startWindow because it is found among the started window's
    // controls; one day is 86,400,000 ms, which fits an int and outlasts any test.
    void start(const std::vector<std::string>& nodes)
    {
        writeCluster(nodes);
        write("MOX/Nodes/OLMCREATE.DIR", "");
        startWindow();
        m_window->show();
        control<QTimer>("RRefresh")->start(24 * 3600 * 1000);
    }

    // The drop-down that lists the cluster's nodes.
    window::DropDownList& nodeBox() const { return *control<window::DropDownList>("TargetComp"); }
    // Entries in the box's own order, index 0 up to count - 1.
    Lines nodeEntries() const
    {
        Lines entries;
        for (int index = 0; index < nodeBox().count(); ++index)
            entries.push_back(nodeBox().entry(index));
        return entries;
    }
    // The entries in any order: start-up lists them as the directory gives them.
    Lines sortedNodeEntries() const
    {
        Lines entries = nodeEntries();
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // Picks by index in the current entries; with {"node-a", "node-s"}, picking "node-s" picks
    // index 1. A missing name fails the test and returns before picking.
    void pickNode(const std::string& node)
    {
        const auto entries = nodeEntries();
        const auto found = std::find(entries.begin(), entries.end(), node);
        ASSERT_NE(found, entries.end()) << node;
        nodeBox().pick(static_cast<int>(found - entries.begin()));
    }

    // The requests written, oldest first, each taken away.
    Lines takeRequests()
    {
        // Request files are named by number, so they are sorted as integers: "10" comes after "9",
        // which a string sort would reverse. Every name but .keep must parse with std::stoi.
        // Removing each file after reading means the next call sees only requests written since.
        std::vector<std::pair<int, std::string>> numbered;
        for (const auto& item : fs::directory_iterator(hostC("MOX/Input"))) {
            const std::string name = item.path().filename().string();
            if (name != ".keep")
                numbered.emplace_back(std::stoi(name), read("MOX/Input/" + name));
        }
        std::sort(numbered.begin(), numbered.end());
        Lines requests;
        for (const auto& [number, bytes] : numbered) {
            requests.push_back(bytes);
            fs::remove(hostC("MOX/Input/" + std::to_string(number)));
        }
        return requests;
    }
    // The exact bytes of a directory-listing request for drive C: of the node, CRLF-terminated, as
    // the window writes after a node comes on show.
    static std::string listingRequest(const std::string& node)
    {
        return "ReturnFile=C:\\MOX\\Return\r\nToName=" + node +
               "\r\nToPath=C:\r\nmoxAction=Call_Directory\r\n";
    }

    // Triggering the action directly does what picking its menu entry does, without opening the
    // menu.
    void choose(const char* action)
    {
        auto* entry = control<QAction>(action);
        ASSERT_NE(entry, nullptr) << action;
        entry->trigger();
    }
    // Found by object name among the window's children, so it is null once the dialog object is
    // gone, which dialogClosed waits for.
    window::MachineDialog* dialog() const
    {
        return m_window->findChild<window::MachineDialog*>(QStringLiteral("MachineDialog"));
    }
    bool dialogOpen() const { return dialog() != nullptr && dialog()->isVisible(); }
    // A missing control is recorded as a failure with its name, but the lookup still returns.
    template <typename Control> Control* field(const char* name) const
    {
        Control* found =
            dialog() != nullptr ? dialog()->findChild<Control*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string text(const char* name) const { return field<QLineEdit>(name)->text().toStdString(); }
    // Replaces what the field holds by typing.
    void type(const char* name, const std::string& text)
    {
        auto* edit = field<QLineEdit>(name);
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, QString::fromStdString(text));
        ASSERT_EQ(edit->text().toStdString(), text);
    }
    // Column 0 holds the drive letter, column 1 the directory on the machine.
    Drives drives() const
    {
        Drives rows;
        const auto* table = field<QTableWidget>("MachineDrives");
        for (int row = 0; row < table->rowCount(); ++row)
            rows.emplace_back(table->item(row, 0)->text().toStdString(),
                              table->item(row, 1)->text().toStdString());
        return rows;
    }
    // Gives the drives table these rows, adding rows with its button.
    void setDrives(const Drives& rows)
    {
        auto* table = field<QTableWidget>("MachineDrives");
        while (table->rowCount() < static_cast<int>(rows.size()))
            QTest::mouseClick(field<QPushButton>("MachineAddDrive"), Qt::LeftButton);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            table->item(static_cast<int>(row), 0)->setText(QString::fromStdString(rows[row].first));
            table->item(static_cast<int>(row), 1)->setText(QString::fromStdString(rows[row].second));
        }
    }
    // MachineTransfers is not touched, so it keeps whatever the dialog showed.
    void fill(const std::string& node, const std::string& host, int port, const std::string& user,
              const std::string& keyFile, const Drives& rows)
    {
        type("MachineName", node);
        type("MachineHost", host);
        type("MachinePort", std::to_string(port));
        type("MachineUser", user);
        type("MachineKeyFile", keyFile);
        setDrives(rows);
    }
    void clickOk() { QTest::mouseClick(field<QPushButton>("MachineOk"), Qt::LeftButton); }

    // Waits until the window has shown count boxes in all.
    bool boxesShown(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return m_dialogs.shown().size() >= count; }, WaitMs) &&
               m_dialogs.shown().size() == count;
    }
    bool dialogClosed() const
    {
        return QTest::qWaitFor([&] { return dialog() == nullptr; }, WaitMs);
    }

    // The host path of C:\State\moxdesk\known_hosts, under the state directory set in the
    // constructor.
    std::string knownHostsHostPath() const { return m_drives.toHost("C:\\State\\moxdesk\\known_hosts"); }
    // "(none)" marks an absent file, so a removed or never-written node compares against it.
    std::string nodeFile(const std::string& node) const
    {
        return exists("MOX/Nodes/" + node) ? read("MOX/Nodes/" + node) : "(none)";
    }
    // A node file with no Key File line, in the order the window writes it; drives is appended
    // verbatim and so must end in CRLF.
    std::string machineFile(const std::string& host, int port, const std::string& user,
                            const std::string& knownHosts, const std::string& drives) const
    {
        return "Transport=sftp\r\nHost=" + host + "\r\nPort=" + std::to_string(port) + "\r\nUser=" + user +
               "\r\nKnown Hosts File=" + knownHosts + "\r\n" + drives;
    }
};

// Against the test's own SSH server.
class MachinesWithServerTest : public MachinesTest
{
  protected:
    // Without a server every test of this fixture is skipped, so m_server is non-null in each test
    // body.
    void SetUp() override
    {
        m_server = testsupport::sftpServerIfPossible();
        if (!m_server)
            GTEST_SKIP() << testsupport::sftpSkipReason();
    }

    // The line the server's host key is pinned with, as our own file must hold it.
    std::string pinnedLine() const { return testsupport::TempPrefix::readFile(m_server->knownHosts()); }
    // Key type, a space, then the fingerprint, as the host-key question shows it; an empty string
    // unless the pinned line holds exactly one key.
    std::string fingerprint() const
    {
        const auto keys = engine_link::hostKeysIn(pinnedLine());
        return keys.size() == 1 ? keys.front().type + " " + engine_link::fingerprintOf(keys.front()) : "";
    }

    std::unique_ptr<testsupport::SftpServer> m_server;
};

// With no nodes nothing is selected, no listing request is written and no process is started.
TEST_F(MachinesTest, AnEmptyNodeBoxSaysHowToAddAMachineAndAsksForNothing)
{
    start({});

    EXPECT_EQ(nodeBox().count(), 0);
    EXPECT_EQ(nodeBox().currentIndex(), -1);
    EXPECT_EQ(nodeBox().placeholderText().toStdString(), "No nodes: add a machine with Machines…");
    EXPECT_EQ(takeRequests(), Lines{});
    EXPECT_EQ(m_processes.starts().size(), 0U);
}

// InstantPopup makes a click on the button open the menu at once.
TEST_F(MachinesTest, TheMachinesButtonOffersAddEditAndRemove)
{
    start({"node-a"});
    auto* button = control<QToolButton>("Machines");
    ASSERT_NE(button->menu(), nullptr);
    Lines captions;
    for (const QAction* action : button->menu()->actions())
        captions.push_back(action->text().toStdString());
    EXPECT_EQ(captions, (Lines{"Add machine…", "Edit machine…", "Remove machine"}));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
}

TEST_F(MachinesWithServerTest, AddingAMachineTrustsItsKeyAndShowsItsNode)
{
    start({"alpha", "zulu"});
    // Start-up wrote one listing request for the node first shown.
    ASSERT_EQ(takeRequests().size(), 1U);
    // In name order, whatever order the directory gave them in.
    nodeBox().clear();
    nodeBox().addEntry("alpha");
    nodeBox().addEntry("zulu");
    choose("AddMachine");
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(dialog()->windowTitle().toStdString(), "Add machine");
    EXPECT_EQ(text("MachinePort"), "22");
    EXPECT_EQ(drives(), (Drives{{"C", "/"}}));

    // Drive letter "d" is given in lower case; the node file must hold it as "Drive D".
    fill("node-s", "127.0.0.1", m_server->port(), m_server->user(), m_server->clientKey(),
         {{"C", m_server->servedDirectory()}, {"d", "/tmp"}});
    // Queued before the click because the host-key question comes up while OK is handled.
    m_dialogs.setNextAnswer(window::button::Yes);
    clickOk();

    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(boxesShown(1));
    const testsupport::ShownBox& question = m_dialogs.shown().front();
    EXPECT_EQ(question.style, Question);
    EXPECT_EQ(question.title, "Host key");
    // rfind with position 0 finds only a match at the start, so this checks that the text begins
    // with the question and fingerprint.
    EXPECT_EQ(question.text.rfind("Is this the host key of the machine 127.0.0.1 (port " +
                                      std::to_string(m_server->port()) + ")?\r\n" + fingerprint() + "\r\n",
                                  0),
              0U)
        << question.text;

    EXPECT_EQ(testsupport::TempPrefix::readFile(knownHostsHostPath()), pinnedLine());
    EXPECT_EQ(nodeFile("node-s"),
              "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(m_server->port()) +
                  "\r\nUser=" + m_server->user() + "\r\nKey File=" + m_server->clientKey() +
                  "\r\nKnown Hosts File=" + knownHostsHostPath() +
                  "\r\nDrive C=" + m_server->servedDirectory() + "\r\nDrive D=/tmp\r\n");
    // The new node stands among the others by name and is on show.
    EXPECT_EQ(nodeEntries(), (Lines{"alpha", "node-s", "zulu"}));
    EXPECT_EQ(nodeBox().text(), "node-s");
    // Showing the new node writes its listing request, and the last process started is given "C:".
    EXPECT_EQ(takeRequests(), Lines{listingRequest("node-s")});
    EXPECT_EQ(m_processes.starts().back().argument, "C:");
}

TEST_F(MachinesWithServerTest, NoToTheKeyWritesNothingAndLeavesTheDialogOpen)
{
    start({"alpha"});
    takeRequests();
    choose("AddMachine");
    fill("node-s", "127.0.0.1", m_server->port(), m_server->user(), "", {{"C", "/srv"}});
    // Refusing the key must leave no node file, no known_hosts, the dialog open and OK enabled
    // again.
    m_dialogs.setNextAnswer(window::button::No);
    clickOk();

    ASSERT_TRUE(boxesShown(1));
    EXPECT_EQ(m_dialogs.shown().front().title, "Host key");
    EXPECT_TRUE(dialogOpen());
    EXPECT_TRUE(field<QPushButton>("MachineOk")->isEnabled());
    EXPECT_EQ(nodeFile("node-s"), "(none)");
    EXPECT_FALSE(fs::exists(knownHostsHostPath()));

    // Cancel closes without a second box and leaves alpha shown with no new request.
    QTest::mouseClick(field<QPushButton>("MachineCancel"), Qt::LeftButton);
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(nodeEntries(), Lines{"alpha"});
    EXPECT_EQ(nodeBox().text(), "alpha");
    EXPECT_EQ(takeRequests(), Lines{});
    EXPECT_EQ(m_dialogs.shown().size(), 1U);
}

TEST_F(MachinesTest, AMachineThatCannotBeReachedIsSaidSoAndNothingIsWritten)
{
    start({"alpha"});
    // A free loopback port that accepts nothing stands for an unreachable machine; no answer is
    // queued because no question is expected.
    const int port = platform::freeLoopbackPort();
    ASSERT_FALSE(platform::loopbackAccepts(port));
    choose("AddMachine");
    fill("node-s", "127.0.0.1", port, "mox", "", {{"C", "/srv"}});
    clickOk();

    ASSERT_TRUE(boxesShown(1));
    const testsupport::ShownBox& box = m_dialogs.shown().front();
    EXPECT_EQ(box.text.rfind("The machine 127.0.0.1 (port " + std::to_string(port) +
                                 ") cannot be reached or offers no host key. Nothing was written.",
                             0),
              0U)
        << box.text;
    EXPECT_EQ(box.style, window::style::Ok + window::style::Stop);
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(nodeFile("node-s"), "(none)");
    EXPECT_FALSE(fs::exists(knownHostsHostPath()));
    EXPECT_EQ(nodeEntries(), Lines{"alpha"});
}

TEST_F(MachinesTest, ProblemsOfTheFormAreSaidBeforeAnyMachineIsAsked)
{
    start({"alpha"});
    choose("AddMachine");
    // Every form problem at once: a name taken by an existing node, an empty host, a port that is
    // no number after retyping, an empty user and a relative drive directory.
    fill("alpha", "", 22, "", "", {{"C", "srv"}});
    type("MachinePort", "x22");
    clickOk();

    ASSERT_TRUE(boxesShown(1));
    const testsupport::ShownBox& box = m_dialogs.shown().front();
    // All problems come in one box, one line each, in field order: name, host, port, user, drives.
    // The empty key file is not among them.
    EXPECT_EQ(box.text, "The machine cannot be saved:\r\n"
                        "A node named \"alpha\" exists already.\r\n"
                        "Give the machine's host name or address.\r\n"
                        "The port \"x22\" is no port number (1 to 65535).\r\n"
                        "Give the user to sign in as.\r\n"
                        "The directory of drive C:, \"srv\", is not absolute: it must begin with /.");
    EXPECT_EQ(box.style, window::style::Ok + window::style::Exclamation);
    EXPECT_EQ(box.title, "Add machine");
    EXPECT_TRUE(dialogOpen());
    EXPECT_TRUE(field<QPushButton>("MachineOk")->isEnabled()) << "no machine is being read";
    EXPECT_EQ(field<QLabel>("MachineStatus")->text().toStdString(), "");
    // The existing node file is untouched.
    EXPECT_EQ(nodeFile("alpha"), "C=/srv/alpha\r\n");
}

TEST_F(MachinesTest, EditingKeepsTheNameAndTheMachinesKeyAndRewritesTheNodeFile)
{
    // The Note line is not a setting the window keeps: the rewritten file drops it, while
    // Transfers At Once and the known-hosts path survive.
    write("MOX/Nodes/node-s", "Transport=sftp\r\nHost=files.example.org\r\nPort=2222\r\nUser=old\r\n"
                              "Known Hosts File=/etc/ssh/ssh_known_hosts\r\nTransfers At Once=3\r\n"
                              "Drive C=/a\r\nNote=by hand\r\n");
    start({"node-a"});
    pickNode("node-s");
    takeRequests();

    choose("EditMachine");
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(dialog()->windowTitle().toStdString(), "Edit machine");
    EXPECT_EQ(text("MachineName"), "node-s");
    EXPECT_TRUE(field<QLineEdit>("MachineName")->isReadOnly());
    EXPECT_EQ(text("MachineHost"), "files.example.org");
    EXPECT_EQ(text("MachinePort"), "2222");
    EXPECT_EQ(text("MachineUser"), "old");
    EXPECT_EQ(text("MachineKeyFile"), "");
    EXPECT_EQ(text("MachineTransfers"), "3");
    EXPECT_EQ(drives(), (Drives{{"C", "/a"}}));

    type("MachineUser", "mox");
    setDrives({{"C", "/a"}, {"D", "/d"}});
    clickOk();

    ASSERT_TRUE(dialogClosed());
    // Host and port are unchanged, so no key is read and no box shown.
    EXPECT_EQ(m_dialogs.shown().size(), 0U) << "the same machine: no key to ask about";
    EXPECT_EQ(nodeFile("node-s"), machineFile("files.example.org", 2222, "mox", "/etc/ssh/ssh_known_hosts",
                                              "Transfers At Once=3\r\nDrive C=/a\r\nDrive D=/d\r\n"));
    EXPECT_FALSE(fs::exists(knownHostsHostPath()));
    EXPECT_EQ(sortedNodeEntries(), (Lines{"node-a", "node-s"}));
    EXPECT_EQ(takeRequests(), Lines{listingRequest("node-s")});
}

TEST_F(MachinesWithServerTest, EditingTheMachinesPortReadsItsKeyAgain)
{
    // Port 1 is replaced by the server's port in the edit, and that change makes the window read
    // and pin the key again.
    write("MOX/Nodes/node-s",
          machineFile("127.0.0.1", 1, m_server->user(), "/etc/ssh/ssh_known_hosts", "Drive C=/srv\r\n"));
    start({});
    ASSERT_EQ(nodeEntries(), Lines{"node-s"});
    takeRequests();

    choose("EditMachine");
    type("MachinePort", std::to_string(m_server->port()));
    m_dialogs.setNextAnswer(window::button::Yes);
    clickOk();

    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(boxesShown(1));
    EXPECT_NE(m_dialogs.shown().front().text.find(fingerprint()), std::string::npos)
        << m_dialogs.shown().front().text;
    // After the key is pinned, the node points at the window's own known_hosts instead of the old
    // file.
    EXPECT_EQ(nodeFile("node-s"), machineFile("127.0.0.1", m_server->port(), m_server->user(),
                                              knownHostsHostPath(), "Drive C=/srv\r\n"));
    EXPECT_EQ(testsupport::TempPrefix::readFile(knownHostsHostPath()), pinnedLine());
    EXPECT_EQ(takeRequests(), Lines{listingRequest("node-s")});
}

TEST_F(MachinesTest, AFolderNodeIsNeitherEditedNorRemovedHere)
{
    start({"node-a"});
    takeRequests();

    // Neither action opens the dialog for a folder node; each shows an information box instead.
    choose("EditMachine");
    choose("RemoveMachine");

    ASSERT_EQ(m_dialogs.shown().size(), 2U);
    EXPECT_EQ(
        m_dialogs.shown()[0],
        (testsupport::ShownBox{"The node node-a is a folder of this computer, not a machine: it cannot be "
                               "edited here.",
                               window::style::Ok + window::style::Information, "Edit machine"}));
    EXPECT_EQ(m_dialogs.shown()[1].text,
              "The node node-a is a folder of this computer, not a machine: it is not removed here.");
    EXPECT_EQ(dialog(), nullptr);
    // The folder node's file, as the cluster was written, stays as it was.
    EXPECT_EQ(nodeFile("node-a"), "C=/srv/node-a\r\n");
    EXPECT_EQ(nodeEntries(), Lines{"node-a"});
}

TEST_F(MachinesTest, RemovingAMachineAsksWithNoAsTheDefaultAndThenShowsAnotherNode)
{
    const std::string machine = machineFile("files.example.org", 22, "mox", "/k", "Drive C=/srv\r\n");
    write("MOX/Nodes/node-s", machine);
    start({"node-a"});
    pickNode("node-s");
    takeRequests();

    // No keeps both file and entry; the box's DefaultButton2 makes No the default.
    m_dialogs.setNextAnswer(window::button::No);
    choose("RemoveMachine");
    ASSERT_EQ(m_dialogs.shown().size(), 1U);
    EXPECT_EQ(
        m_dialogs.shown()[0],
        (testsupport::ShownBox{"Are you sure you want to remove this machine from the cluster?\r\nnode-s",
                               window::style::YesNo + window::style::Stop + window::style::DefaultButton2,
                               "Are you sure?"}));
    EXPECT_EQ(nodeFile("node-s"), machine);
    EXPECT_EQ(sortedNodeEntries(), (Lines{"node-a", "node-s"}));

    // After Yes the file goes, node-a is shown and its listing is requested.
    m_dialogs.setNextAnswer(window::button::Yes);
    choose("RemoveMachine");
    EXPECT_EQ(nodeFile("node-s"), "(none)");
    EXPECT_EQ(nodeEntries(), Lines{"node-a"});
    EXPECT_EQ(nodeBox().text(), "node-a");
    EXPECT_EQ(takeRequests(), Lines{listingRequest("node-a")});
}

TEST_F(MachinesTest, RemovingTheLastNodeEmptiesThePaneAndTheBoxSaysHowToAddOne)
{
    write("MOX/Nodes/node-s", machineFile("files.example.org", 22, "mox", "/k", "Drive C=/srv\r\n"));
    start({});
    takeRequests();
    // Entries put in both panes first, so the test can see that removal clears them.
    control<window::FileTable>("RFileList")->addEntry("a.txt");
    control<window::ListBox>("RDirList")->addEntry("docs");

    m_dialogs.setNextAnswer(window::button::Yes);
    choose("RemoveMachine");

    EXPECT_EQ(nodeFile("node-s"), "(none)");
    EXPECT_EQ(nodeBox().count(), 0);
    EXPECT_EQ(nodeBox().currentIndex(), -1);
    EXPECT_EQ(control<window::FileTable>("RFileList")->count(), 0);
    EXPECT_EQ(control<QListWidget>("RDirList")->count(), 0);
    // With no node left, the current remote directory is emptied and no listing request is
    // written.
    EXPECT_EQ(m_window->state().CurrentRemoteDir, "");
    EXPECT_EQ(takeRequests(), Lines{});
}

} // namespace

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "databank/data.h"
#include "protocol/compare_rows.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/host_helpers.h"
#include "tests/support/host_prefix.h"
#include "tests/support/list_views.h"
#include "tests/support/temp_prefix.h"
#include "window/compare_model.h"
#include "window/compare_window.h"
#include "window/dialogs.h"
#include "window/display_text.h"
#include "window/main_window.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The machine running the tests is shared and slow at times: waits end when the window shows what
// is awaited, and give up only after this long.
constexpr int WaitMs = 60000;

// What the Remote pane shows of one directory.
struct Shown
{
    std::string directory;
    Lines directories;
    Lines files;

    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Lines& lines)
{
    out << "{";
    for (const std::string& line : lines)
        out << " " << line;
    return out << " }";
}

std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << shown.directory << " dirs" << shown.directories << " files" << shown.files;
}

const Shown topOfNodeA{"C:", {"bulk", "data", "Documents"}, {"readme.txt"}};
const Shown topOfNodeB{"C:", {"Documents", "projects"}, {"boot.ini"}};

// MOXDESK in this process, offscreen, on the real host services, and the real mox-engine as a child
// process on the same prefix: a cluster of two nodes whose drives C: are host folders, and the
// local node "Desk One", whose C: is the prefix's. The test drives the window through its controls
// and waits for the poll timer to show the engine's answers.
class ClusterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        makeCluster();
        startEngine();
        ASSERT_FALSE(HasFatalFailure());
        startWindow();
    }

    void TearDown() override
    {
        m_window.reset();
        stopEngine();
        if (HasFailure())
            std::cerr << "--- mox-engine.log ---\n"
                      << readIfThere(hostC("MOX/mox-engine.log")) << "--- end of MOXDESK.LOG ---\n"
                      << lastPart(readIfThere(hostC("Prog/MOXDESK.LOG")));
    }

    std::string hostC(const std::string& relative) const { return m_host.prefix.driveC() + "/" + relative; }
    std::string nodeC(const std::string& node, const std::string& relative) const
    {
        return m_host.prefix.root() + "/cluster/" + node + "/c/" + relative;
    }
    static void write(const std::string& hostPath, const std::string& bytes)
    {
        testsupport::TempPrefix::writeFile(hostPath, bytes);
    }
    static std::string readIfThere(const std::string& hostPath)
    {
        return fs::exists(hostPath) ? testsupport::TempPrefix::readFile(hostPath) : "(none)\n";
    }

    static std::string lastPart(const std::string& text)
    {
        constexpr std::size_t Length = 3000;
        return text.size() > Length ? text.substr(text.size() - Length) : text;
    }

    void makeCluster()
    {
        m_host.prefix.addDrive('Z', "/");
        write(hostC("FileLoc"), "VORN_MOX_Input=C:\\MOX\\Input\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n"
                                "VORN_MOX_DRLS=true\r\nOLMK Settings=C:\\MOX\\Settings\r\n"
                                "OLMK Cluster Nodes=C:\\MOX\\Nodes\r\nTemporary path=C:\\MOX\\Temp\r\n");
        write(hostC("MOX/Settings"), "Describtion=Desk One\r\n");
        fs::create_directories(hostC("MOX/Input"));
        fs::create_directories(hostC("MOX/Temp"));
        fs::create_directories(hostC("Prog"));
        write(hostC("MOX/Nodes/OLMCREATE.DIR"), "");
        write(hostC("MOX/Nodes/0.0.0.0"), "");
        for (const char* node : {"node-a", "node-b"})
            write(hostC(std::string("MOX/Nodes/") + node),
                  std::string("Drive C=") + nodeC(node, "") + "\r\n");

        write(nodeC("node-a", "readme.txt"), "node-a readme\r\n");
        write(nodeC("node-a", "data/notes.txt"), "first line\r\nsecond line\r\n");
        write(nodeC("node-a", "data/logs/start.log"), "node-a started\r\n");
        write(nodeC("node-a", "Documents/welcome.txt"), "welcome\r\n");
        for (const std::string& name : bulkFiles())
            write(nodeC("node-a", "bulk/" + name), "");
        write(nodeC("node-b", "boot.ini"), "[boot]\r\n");
        write(nodeC("node-b", "projects/alpha/plan.txt"), "plan\r\n");
        fs::create_directories(nodeC("node-b", "Documents"));

        write(hostC("Documents/upload-me.txt"), "A local file to upload\r\n");
    }

    // More files than the lists lay out in one round.
    static Lines bulkFiles()
    {
        Lines names;
        for (int n = 1; n <= 250; ++n)
            names.push_back("file-" +
                            std::string(n < 10    ? "00"
                                        : n < 100 ? "0"
                                                  : "") +
                            std::to_string(n) + ".txt");
        return names;
    }

    void startEngine()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MOXDESK_PREFIX"), QString::fromStdString(m_host.prefix.prefix()));
        m_engine.setProcessEnvironment(environment);
        m_engine.setProcessChannelMode(QProcess::MergedChannels);
        m_engine.start(QStringLiteral(MOX_ENGINE), {});
        ASSERT_TRUE(m_engine.waitForStarted(WaitMs))
            << MOX_ENGINE << ": " << m_engine.errorString().toStdString();
    }

    void stopEngine()
    {
        if (m_engine.state() == QProcess::NotRunning)
            return;
        m_engine.terminate();
        if (!m_engine.waitForFinished(WaitMs)) {
            ADD_FAILURE() << "mox-engine did not stop on SIGTERM";
            m_engine.kill();
            m_engine.waitForFinished(WaitMs);
        }
        EXPECT_EQ(m_engine.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_engine.exitCode(), 0) << m_engine.readAll().toStdString();
    }

    void startWindow()
    {
        // The Local pane opens on the current directory, as MOXDESK does where it is started.
        m_host.drives.setCurrentDirectory("C:\\Documents");
        m_window = std::make_unique<window::Window>(m_data, m_host.services(), m_dialogs);
        m_window->load();
        m_window->show();
    }

    template <typename Control> Control* control(const char* name) const
    {
        auto* found = m_window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Lines entries(const char* list) const
    {
        return testsupport::shownTexts(*control<QAbstractItemView>(list));
    }

    Shown shown() const
    {
        return {m_window->state().CurrentRemoteDir, entries("RDirList"), entries("RFileList")};
    }

    // Waits until the Remote pane shows expected, and says what it shows instead when it never does.
    void expectShown(const Shown& expected)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, WaitMs))
            << "shows " << shown() << " instead of " << expected;
    }

    // Every request written so far has been carried out and taken away, none was rejected and the
    // engine had nothing to complain about.
    void expectRequestsDone()
    {
        const auto waiting = [this] {
            return std::count_if(fs::directory_iterator(hostC("MOX/Input")), fs::directory_iterator(),
                                 [](const auto&) { return true; });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return waiting() == 0; }, WaitMs)) << waiting() << " requests wait";
        EXPECT_FALSE(fs::exists(hostC("MOX/rejected")) && !fs::is_empty(hostC("MOX/rejected")));
        EXPECT_EQ(m_dialogs.shown().size(), m_expectedBoxes);
    }

    void clickEntry(const char* list, const std::string& name)
    {
        testsupport::clickShownEntry(*control<QAbstractItemView>(list), name);
    }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // Replaces what the text box holds by typing.
    void type(const char* box, const std::string& text)
    {
        auto* edit = control<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
        ASSERT_EQ(edit->text().toStdString(), text);
    }

    std::string text(const char* box) const { return control<QLineEdit>(box)->text().toStdString(); }

    // Waits until the host file holds bytes, or is gone when bytes is empty.
    void expectFile(const std::string& hostPath, const std::string& bytes)
    {
        const auto holds = [&] {
            return bytes.empty() ? !fs::exists(hostPath) : readIfThere(hostPath) == bytes;
        };
        EXPECT_TRUE(QTest::qWaitFor(holds, WaitMs)) << hostPath << " holds " << readIfThere(hostPath);
    }

    // The next message box the window shows, once it has been shown.
    testsupport::ShownBox expectBox()
    {
        ++m_expectedBoxes;
        if (!QTest::qWaitFor([&] { return m_dialogs.shown().size() >= m_expectedBoxes; }, WaitMs)) {
            ADD_FAILURE() << "no message box came";
            return {};
        }
        return m_dialogs.shown()[m_expectedBoxes - 1];
    }

    // The node on show, starting from wherever start-up went.
    void showTopOfNodeA()
    {
        auto* nodes = control<QComboBox>("TargetComp");
        ASSERT_EQ(nodes->count(), 2);
        if (nodes->itemText(0) == "node-a") {
            expectShown(topOfNodeA);
            return;
        }
        expectShown(topOfNodeB);
        pickNode("node-a");
        expectShown(topOfNodeA);
    }

    // Picks the node in TargetComp with the arrow keys and Enter, as a user moving through the list does.
    void pickNode(const std::string& node)
    {
        auto* nodes = control<QComboBox>("TargetComp");
        const int wanted = nodes->findText(QString::fromStdString(node));
        ASSERT_GE(wanted, 0) << node;
        ASSERT_NE(wanted, nodes->currentIndex()) << node << " is picked already";
        nodes->setFocus();
        while (nodes->currentIndex() != wanted)
            QTest::keyClick(nodes, wanted > nodes->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        // The arrows only move through the nodes; Enter picks the one reached.
        QTest::keyClick(nodes, Qt::Key_Return);
    }

    int refreshesLogged() const
    {
        const std::string log = readIfThere(hostC("Prog/MOXDESK.LOG"));
        int count = 0;
        for (auto at = log.find("Determined to refresh (3)"); at != std::string::npos;
             at = log.find("Determined to refresh (3)", at + 1))
            ++count;
        return count;
    }

    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    testsupport::FakeDialogs m_dialogs;
    std::size_t m_expectedBoxes = 0;
    std::unique_ptr<window::Window> m_window;
    QProcess m_engine;
};

TEST_F(ClusterTest, WalkingTheNodes)
{
    // Start-up picked the first node the cluster-nodes directory gave and asked for its top.
    auto* nodes = control<QComboBox>("TargetComp");
    ASSERT_EQ(nodes->count(), 2);
    const bool nodeAFirst = nodes->itemText(0) == "node-a";
    expectShown(nodeAFirst ? topOfNodeA : topOfNodeB);
    expectRequestsDone();

    // Node pick.
    pickNode(nodeAFirst ? "node-b" : "node-a");
    expectShown(nodeAFirst ? topOfNodeB : topOfNodeA);
    if (nodeAFirst) {
        pickNode("node-a");
        expectShown(topOfNodeA);
    }
    expectRequestsDone();

    // Directory clicks, down two levels.
    clickEntry("RDirList", "data");
    expectShown({"C:\\data", {"logs"}, {"notes.txt"}});
    clickEntry("RDirList", "logs");
    expectShown({"C:\\data\\logs", {}, {"start.log"}});
    expectRequestsDone();

    // Lower, back up to the top; the engine answers for the node on show.
    click("Lower");
    expectShown({"C:\\data", {"logs"}, {"notes.txt"}});
    click("Lower");
    expectShown(topOfNodeA);
    expectRequestsDone();

    // A long listing is shown whole, and its last entry can be clicked.
    clickEntry("RDirList", "bulk");
    expectShown({"C:\\bulk", {}, bulkFiles()});
    clickEntry("RFileList", "file-250.txt");
    EXPECT_EQ(text("RFilename"), "C:\\bulk\\file-250.txt");
    click("Lower");
    expectShown(topOfNodeA);
    expectRequestsDone();

    // Refresh shows the listing again at the next tick: the lists are refilled, so the pick is gone.
    clickEntry("RFileList", "readme.txt");
    ASSERT_EQ(control<QAbstractItemView>("RFileList")->currentIndex().row(), 0);
    const int before = refreshesLogged();
    click("ForceRefresh");
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshesLogged() > before; }, WaitMs));
    EXPECT_EQ(refreshesLogged(), before + 1);
    EXPECT_EQ(shown(), topOfNodeA);
    EXPECT_FALSE(control<QAbstractItemView>("RFileList")->currentIndex().isValid());
    expectRequestsDone();
}

// A folder goes whole into the folder on show. Sent again over what stands there by then, the job
// stops for the file that differs, and one question sends it once more, replacing it.
// Three files selected with Ctrl in the remote list come down together into the local folder on
// show, each whole (the request they make is one job: JobCommandsTest).
TEST_F(ClusterTest, ThreeSelectedFilesComeDownTogether)
{
    const Lines names{"file-246.txt", "file-248.txt", "file-250.txt"};
    for (const std::string& name : names)
        write(nodeC("node-a", "bulk/" + name), "bytes of " + name);
    showTopOfNodeA();
    expectRequestsDone();
    clickEntry("RDirList", "bulk");
    expectShown({"C:\\bulk", {}, bulkFiles()});

    auto* files = control<QAbstractItemView>("RFileList");
    testsupport::clickShownEntry(*files, names[0]);
    testsupport::clickShownEntry(*files, names[1], Qt::ControlModifier);
    testsupport::clickShownEntry(*files, names[2], Qt::ControlModifier);
    ASSERT_EQ(text("RFilename"), "3 files");
    // Set MOXDESK_SCREENSHOT to a file name to look at the window with its columns and a selection.
    if (const char* screenshot = std::getenv("MOXDESK_SCREENSHOT")) {
        m_window->resize(m_window->minimumSize() + QSize(560, 120));
        QTest::qWait(100);
        m_window->grab().save(QString::fromLocal8Bit(screenshot));
    }
    click("Download");

    for (const std::string& name : names)
        expectFile(hostC("Documents/" + name), "bytes of " + name);
    expectRequestsDone();
}

TEST_F(ClusterTest, AFolderUploadedIntoTheFolderOnShowIsAskedAboutOnceWhenItsTargetsStand)
{
    write(hostC("Documents/album/one.txt"), "one\r\n");
    write(hostC("Documents/album/deep/two.txt"), "two\r\n");
    showTopOfNodeA();
    expectRequestsDone();
    clickEntry("RDirList", "data");
    expectShown({"C:\\data", {"logs"}, {"notes.txt"}});

    type("LFilename", "C:\\Documents\\album");
    click("Upload");
    expectFile(nodeC("node-a", "data/album/one.txt"), "one\r\n");
    expectFile(nodeC("node-a", "data/album/deep/two.txt"), "two\r\n");
    expectShown({"C:\\data", {"album", "logs"}, {"notes.txt"}});
    expectRequestsDone();
    EXPECT_TRUE(m_dialogs.choicesAsked().empty());

    write(hostC("Documents/album/one.txt"), "one, changed\r\n");
    m_dialogs.setNextChoice(0); // Replace all
    click("Upload");
    const testsupport::ShownBox refusal = expectBox();
    EXPECT_NE(refusal.text.find("1 target exists"), std::string::npos) << refusal.text;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dialogs.choicesAsked().empty(); }, WaitMs));
    expectFile(nodeC("node-a", "data/album/one.txt"), "one, changed\r\n");
    expectFile(nodeC("node-a", "data/album/deep/two.txt"), "two\r\n");
    expectRequestsDone();
    ASSERT_EQ(m_dialogs.choicesAsked().size(), 1u);
    EXPECT_EQ(m_dialogs.choicesAsked().front().choices,
              (std::vector<std::string>{"Replace all", "Replace older", "Skip those", "Cancel"}));

    // A single file whose target came after the listing: no question first, the engine refuses it,
    // and the window offers to replace it. Both boxes take a Yes, whichever comes first.
    write(nodeC("node-a", "data/late.txt"), "remote\r\n");
    write(hostC("Documents/late.txt"), "local\r\n");
    type("LFilename", "C:\\Documents\\late.txt");
    m_dialogs.setNextAnswer(window::button::Yes);
    m_dialogs.setNextAnswer(window::button::Yes);
    click("Upload");
    const std::vector<testsupport::ShownBox> boxes{expectBox(), expectBox()};
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const testsupport::ShownBox& box) {
                                return box.text == "The target exists already. Do you want to replace it?\r\n"
                                                   "C:\\data\\late.txt on node-a";
                            }),
              1)
        << boxes[0].text << "\n"
        << boxes[1].text;
    expectFile(nodeC("node-a", "data/late.txt"), "local\r\n");
    expectRequestsDone();
}

TEST_F(ClusterTest, FileCommandsReachTheNodesAndTheLists)
{
    showTopOfNodeA();
    expectRequestsDone();
    const std::string notes = "first line\r\nsecond line\r\n";
    const std::string upload = "A local file to upload\r\n";

    // Download: the remote file lands in the local directory under its bare name.
    clickEntry("RDirList", "data");
    expectShown({"C:\\data", {"logs"}, {"notes.txt"}});
    clickEntry("RFileList", "notes.txt");
    ASSERT_EQ(text("RFilename"), "C:\\data\\notes.txt");
    click("Download");
    expectFile(hostC("Documents/notes.txt"), notes);
    expectRequestsDone();
    EXPECT_EQ(shown(), (Shown{"C:\\data", {"logs"}, {"notes.txt"}}));
    EXPECT_EQ(readIfThere(nodeC("node-a", "data/notes.txt")), notes);

    // Upload: the local file goes into the directory on show, which is listed anew.
    click("Lower");
    expectShown(topOfNodeA);
    clickEntry("RDirList", "Documents");
    expectShown({"C:\\Documents", {}, {"welcome.txt"}});
    clickEntry("LFileList", "upload-me.txt");
    ASSERT_EQ(text("LFilename"), "C:\\Documents\\upload-me.txt");
    click("Upload");
    expectShown({"C:\\Documents", {}, {"upload-me.txt", "welcome.txt"}});
    expectFile(nodeC("node-a", "Documents/upload-me.txt"), upload);
    expectRequestsDone();

    // Remote duplicate under a new name.
    clickEntry("RFileList", "upload-me.txt");
    type("RFilename", "C:\\Documents\\copy.txt");
    click("RCopy");
    expectShown({"C:\\Documents", {}, {"copy.txt", "upload-me.txt", "welcome.txt"}});
    expectFile(nodeC("node-a", "Documents/copy.txt"), upload);
    expectFile(nodeC("node-a", "Documents/upload-me.txt"), upload);
    expectRequestsDone();

    // Remote rename.
    clickEntry("RFileList", "copy.txt");
    type("RFilename", "C:\\Documents\\renamed.txt");
    click("RRename");
    expectShown({"C:\\Documents", {}, {"renamed.txt", "upload-me.txt", "welcome.txt"}});
    expectFile(nodeC("node-a", "Documents/renamed.txt"), upload);
    expectFile(nodeC("node-a", "Documents/copy.txt"), "");
    expectRequestsDone();

    // Remote delete, confirmed.
    clickEntry("RFileList", "renamed.txt");
    m_dialogs.setNextAnswer(window::button::Yes);
    click("RDelete");
    EXPECT_EQ(expectBox(),
              (testsupport::ShownBox{
                  "Are you sure you want to delete this file??\r\nC:\\Documents\\renamed.txt on node-a",
                  20 + 0x100, "Are you sure?"}));
    expectShown({"C:\\Documents", {}, {"upload-me.txt", "welcome.txt"}});
    expectFile(nodeC("node-a", "Documents/renamed.txt"), "");
    expectRequestsDone();

    // Compare the uploaded file with its original: the window's verdict at once, the engine's on Yes.
    ASSERT_EQ(text("LFilename"), "C:\\Documents\\upload-me.txt");
    clickEntry("RFileList", "upload-me.txt");
    m_dialogs.setNextAnswer(window::button::Yes);
    click("Compare");
    EXPECT_EQ(expectBox(), (testsupport::ShownBox{
                               "Local file is just as big.\r\nLocal file is just as old.\r\n\r\nDetails?", 68,
                               "Compare local and remote file"}));
    const testsupport::ShownBox engineVerdict = expectBox();
    EXPECT_EQ(engineVerdict.style, 64);
    EXPECT_EQ(engineVerdict.title, "Compare");
    EXPECT_TRUE(engineVerdict.text.starts_with(
        "Compared C:\\Documents\\upload-me.txt on Desk One with C:\\Documents\\upload-me.txt on node-a:"))
        << engineVerdict.text;
    EXPECT_TRUE(engineVerdict.text.ends_with("contents the same.")) << engineVerdict.text;
    expectRequestsDone();

    // Refresh shows what the node holds now, and nothing was lost on the way.
    const int before = refreshesLogged();
    click("ForceRefresh");
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshesLogged() > before; }, WaitMs));
    EXPECT_EQ(shown(), (Shown{"C:\\Documents", {}, {"upload-me.txt", "welcome.txt"}}));
    EXPECT_EQ(readIfThere(hostC("Documents/upload-me.txt")), upload);
    EXPECT_EQ(readIfThere(nodeC("node-a", "Documents/welcome.txt")), "welcome\r\n");
    expectRequestsDone();
}

// A local folder compared with one of node-a's in the compare window, synchronised onto the node and
// compared again, all through the real engine: afterwards every row is identical.
TEST_F(ClusterTest, TwoFoldersComparedSynchronisedAndComparedAgainAreTheSame)
{
    constexpr std::int64_t T = 1'700'000'000;
    write(hostC("Documents/album/new.txt"), "only here\r\n");
    write(hostC("Documents/album/changed.txt"), "changed here, longer\r\n");
    write(hostC("Documents/album/same.txt"), "same\r\n");
    write(hostC("Documents/album/deep/inner.txt"), "inner\r\n");
    write(nodeC("node-a", "data/album/changed.txt"), "before\r\n");
    write(nodeC("node-a", "data/album/same.txt"), "same\r\n");
    testsupport::setModifiedAt(hostC("Documents/album/changed.txt"), T + 100);
    testsupport::setModifiedAt(nodeC("node-a", "data/album/changed.txt"), T);
    testsupport::setModifiedAt(hostC("Documents/album/same.txt"), T);
    testsupport::setModifiedAt(nodeC("node-a", "data/album/same.txt"), T);
    showTopOfNodeA();
    clickEntry("RDirList", "data");
    expectShown({"C:\\data", {"album", "logs"}, {"notes.txt"}});
    clickEntry("RDirList", "album");
    expectShown({"C:\\data\\album", {}, {"changed.txt", "same.txt"}});
    type("LFilename", "C:\\Documents\\album");

    const auto rowsShown = [&] {
        auto* compare = m_window->findChild<window::CompareWindow*>("CompareWindow");
        EXPECT_NE(compare, nullptr);
        if (compare == nullptr || !QTest::qWaitFor([&] { return !compare->awaiting(); }, WaitMs))
            return std::vector<std::string>{"no answer"};
        std::vector<std::string> rows;
        for (int n = 0; n < compare->rows().rowCount(); ++n)
            rows.push_back(compare->rows().row(n).path + " " +
                           protocol::compareKindName(compare->rows().row(n).kind));
        return rows;
    };
    click("Compare");
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"changed.txt NewerLeft", "deep OnlyLeft",
                                                     "deep\\inner.txt OnlyLeft", "new.txt OnlyLeft"}));
    auto* compare = m_window->findChild<window::CompareWindow*>("CompareWindow");
    ASSERT_NE(compare, nullptr);
    // Set MOXDESK_SCREENSHOT_COMPARE to a file name to look at the compare window with its rows.
    if (const char* screenshot = std::getenv("MOXDESK_SCREENSHOT_COMPARE")) {
        compare->show();
        compare->resize(1100, 300);
        QTest::qWait(100);
        compare->grab().save(QString::fromLocal8Bit(screenshot));
    }

    m_dialogs.setNextAnswer(window::button::Yes); // replace the one file on the node
    QTest::mouseClick(compare->findChild<QPushButton*>("Synchronise"), Qt::LeftButton);
    const testsupport::ShownBox question = expectBox();
    EXPECT_NE(question.text.find("Synchronising replaces 1 file on the right"), std::string::npos)
        << question.text;
    expectFile(nodeC("node-a", "data/album/changed.txt"), "changed here, longer\r\n");
    expectFile(nodeC("node-a", "data/album/deep/inner.txt"), "inner\r\n");
    expectFile(nodeC("node-a", "data/album/new.txt"), "only here\r\n");
    expectRequestsDone();

    compare->findChild<QCheckBox*>("ShowIdentical")->setChecked(true);
    QTest::mouseClick(compare->findChild<QPushButton*>("CompareAgain"), Qt::LeftButton);
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"changed.txt Identical", "deep Identical",
                                                     "deep\\inner.txt Identical", "new.txt Identical",
                                                     "same.txt Identical"}));
    expectRequestsDone();
}

} // namespace

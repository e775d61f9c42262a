#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "databank/text.h"
#include "tests/support/list_views.h"
#include "tests/support/window_fixture.h"
#include "window/controls.h"
#include "window/display_text.h"
#include "window/list_controls.h"

namespace {

using Lines = std::vector<std::string>;
using windowtest::Entries;

// One entry of a listing as the engine reports it.
struct Entry
{
    std::string name;
    std::string isADir;
};

// The window against an engine played by the test: the test takes each request the window writes,
// checks its form, and answers by filling the return databank.
class RemoteNavigationTest : public windowtest::WindowTest
{
  protected:
    RemoteNavigationTest()
    {
        writeCluster({"node-a"});
        write("MOX/Input/.keep", "");
    }

    // Starts the window and keeps its poll timer from ticking by itself: the test ticks it.
    void start()
    {
        startWindow();
        m_window->show();
        auto* timer = control<QTimer>("RRefresh");
        ASSERT_TRUE(timer->isActive());
        ASSERT_EQ(timer->interval(), 1000);
        timer->start(24 * 3600 * 1000);
    }

    // One tick of RRefresh, as its timer raises it.
    void tick()
    {
        auto* timer = control<QTimer>("RRefresh");
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }

    // The request files in the input directory, oldest number first.
    Lines requestNames() const
    {
        Lines names;
        for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
            if (item.path().filename().string() != ".keep")
                names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
        return names;
    }

    // Takes the one waiting request away as the engine does, after checking that it holds keys of a
    // request only, in their fixed order, "moxAction" last, each line ended by CR LF.
    std::string takeRequest()
    {
        const Lines names = requestNames();
        if (names.size() != 1) {
            ADD_FAILURE() << names.size() << " requests wait instead of one";
            return {};
        }
        const std::string relative = "MOX/Input/" + names[0];
        const std::string bytes = read(relative);
        std::filesystem::remove(hostC(relative));
        expectWellFormed(bytes);
        return bytes;
    }

    static void expectWellFormed(const std::string& bytes)
    {
        const Lines order = {"ReturnFile", "FromName", "FromPath", "ToName", "ToPath", "moxAction"};
        std::size_t next = 0;
        std::size_t at = 0;
        std::string lastKey;
        while (at < bytes.size()) {
            const auto end = bytes.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a line without CR LF in " << bytes;
            const std::string line = bytes.substr(at, end - at);
            ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << bytes;
            lastKey = line.substr(0, line.find('='));
            const auto place = std::find(order.begin() + static_cast<long>(next), order.end(), lastKey);
            ASSERT_NE(place, order.end()) << "key " << lastKey << " out of order in " << bytes;
            next = static_cast<std::size_t>(place - order.begin()) + 1;
            at = end + 2;
        }
        EXPECT_EQ(lastKey, "moxAction") << bytes;
    }

    static std::string directoryRequest(const std::string& node, const std::string& directory)
    {
        return "ReturnFile=C:\\MOX\\Return\r\n" + (node.empty() ? "" : "ToName=" + node + "\r\n") +
               (directory.empty() ? "" : "ToPath=" + directory + "\r\n") + "moxAction=Call_Directory\r\n";
    }

    // The engine's answer to a directory request: a return databank with the listing and whatever
    // more it has to say, "New" set to "Yes".
    void answer(const std::string& directory, const std::vector<Entry>& entries, const std::string& more = "")
    {
        std::string bytes = "CurrentDir=" + directory + "\r\n";
        for (std::size_t n = 1; n <= entries.size(); ++n) {
            const std::string number = std::to_string(n);
            bytes += "File" + number + "=" + entries[n - 1].name + "\r\nIsADir" + number + "=" +
                     entries[n - 1].isADir + "\r\nByteSize" + number + "=" + std::to_string(100 * n) + "\r\n";
        }
        bytes += "File" + std::to_string(entries.size() + 1) + "=\r\n";
        write("MOX/Return", bytes + more + "New=Yes\r\n");
    }

    // Files named file-1 to file-count.
    static std::vector<Entry> numberedFiles(int count)
    {
        std::vector<Entry> files;
        for (int n = 1; n <= count; ++n)
            files.push_back({"file-" + std::to_string(n), "No"});
        return files;
    }

    // A key of the return databank as any reader finds it: the first line of the key, trimmed.
    std::string flag(const std::string& key) const
    {
        const std::string bytes = read("MOX/Return");
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto end = bytes.find("\r\n", at);
            const std::string line = bytes.substr(at, end - at);
            const auto equals = line.find('=');
            if (equals != std::string::npos && databank::sameKey(line.substr(0, equals), key))
                return databank::trimBlanks(line.substr(equals + 1));
            at = end + 2;
        }
        return {};
    }

    Lines entries(const char* list) const
    {
        return testsupport::shownTexts(*control<QAbstractItemView>(list));
    }

    // The lists and CurrentRemoteDir show the engine's listing of directory, and the flags say so.
    void expectShown(const std::string& directory, const std::vector<Entry>& listing) const
    {
        Lines files;
        Lines directories;
        for (const Entry& entry : listing) {
            if (entry.isADir == "No")
                files.push_back(entry.name);
            else if (entry.isADir == "Yes")
                directories.push_back(entry.name);
        }
        EXPECT_EQ(entries("RFileList"), files);
        EXPECT_EQ(entries("RDirList"), directories);
        EXPECT_EQ(m_window->state().CurrentRemoteDir, directory);
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
    }

    void clickEntry(const char* list, const std::string& name)
    {
        testsupport::clickShownEntry(*control<QAbstractItemView>(list), name);
    }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    Lines listedFor() const
    {
        Lines arguments;
        for (const auto& start : m_processes.starts()) {
            EXPECT_EQ(start.commandLine, "lister --quiet");
            arguments.push_back(start.argument);
        }
        return arguments;
    }

    std::string logAfterStartUp() const
    {
        const std::string log = programLog();
        const auto end = log.find("\r\n\r\n");
        return end == std::string::npos ? log : log.substr(end + 4);
    }

    static std::string refreshLog(const std::string& directory, const std::vector<Entry>& entries)
    {
        std::string log = "Determined to refresh (3)\r\n3 - Got current remote directory path: " + directory +
                          "\r\n3 - About to clear the boxes\r\n";
        for (std::size_t n = 1; n <= entries.size() + 1; ++n) {
            log += "3 - Current serial number:  " + std::to_string(n) + " \r\n3 - Got entry: ";
            if (n <= entries.size()) {
                log += entries[n - 1].name + "\r\n";
                if (entries[n - 1].isADir == "No")
                    log += "Added as a file\r\n";
                else if (entries[n - 1].isADir == "Yes")
                    log += "Added as a directory\r\n";
            } else {
                log += "\r\n";
            }
        }
        return log + "About to set <Old> entry to <Yes>\r\n\r\n";
    }
};

const std::vector<Entry> topOfNodeA = {{"data", "Yes"}, {"boot.ini", "No"}, {"Windows", "Yes"}};
const std::vector<Entry> dataOfNodeA = {{"logs", "Yes"}, {"a.txt", "No"}, {"b.txt", "No"}};

TEST_F(RemoteNavigationTest, WalkingANodeFollowsTheEnginesAnswers)
{
    write("MOX/Nodes/node-b", "");
    start();

    // Start-up picked the first node by name and asked for its top directory; nothing is shown yet.
    const std::string nodeA = "node-a";
    const std::string nodeB = "node-b";
    EXPECT_EQ(takeRequest(), directoryRequest(nodeA, "C:"));
    EXPECT_EQ(listedFor(), Lines{"C:"});
    EXPECT_EQ(flag("Old"), "No");

    // The first tick shows what the return databank holds: nothing.
    tick();
    EXPECT_EQ(logAfterStartUp(), refreshLog("", {}));
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");

    answer("C:", topOfNodeA);
    tick();
    expectShown("C:", topOfNodeA);
    EXPECT_EQ(logAfterStartUp(), refreshLog("", {}) + refreshLog("C:", topOfNodeA));
    EXPECT_TRUE(requestNames().empty());

    // A shown listing is left alone.
    tick();
    EXPECT_EQ(logAfterStartUp(), refreshLog("", {}) + refreshLog("C:", topOfNodeA));

    // A directory click asks for it; the lists wait for the answer.
    clickEntry("RDirList", "data");
    EXPECT_EQ(takeRequest(), directoryRequest(nodeA, "C:\\data"));
    EXPECT_EQ(listedFor(), (Lines{"C:", "C:\\data"}));
    EXPECT_EQ(m_window->state().CurrentRemoteDir, "C:");
    tick();
    EXPECT_EQ(entries("RDirList"), (Lines{"data", "Windows"}));

    answer("C:\\data", dataOfNodeA);
    tick();
    EXPECT_EQ(entries("RFileList"), (Lines{"a.txt", "b.txt"}));
    EXPECT_EQ(entries("RDirList"), Lines{"logs"});
    EXPECT_EQ(m_window->state().CurrentRemoteDir, "C:\\data");

    // A file click fills the name box and sends nothing.
    clickEntry("RFileList", "b.txt");
    EXPECT_EQ(control<window::TextBox>("RFilename")->text().toStdString(), "C:\\data\\b.txt");
    EXPECT_EQ(control<window::TextBox>("RFilename")->tag(), "b.txt");
    EXPECT_TRUE(requestNames().empty());

    // Lower asks for the parent, naming no node.
    click("Lower");
    EXPECT_EQ(takeRequest(), directoryRequest("", "C:"));
    EXPECT_EQ(listedFor().back(), "C:");

    // Refresh shows the listing in the databank again at the next tick, once.
    click("ForceRefresh");
    click("ForceRefresh");
    EXPECT_EQ(flag("Old"), "No");
    EXPECT_EQ(flag("New"), "Yes");
    const std::string before = logAfterStartUp();
    tick();
    tick();
    EXPECT_EQ(logAfterStartUp(), before + refreshLog("C:\\data", dataOfNodeA));
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");

    // Picking the other node with the keyboard asks for its top directory once picked with Enter,
    // not at each step of the arrow keys. The node list is in the order of names, in which start-up
    // picked the first, so the other one is the next.
    auto* nodes = control<QWidget>("TargetComp");
    nodes->setFocus();
    QTest::keyClick(nodes, Qt::Key_Down);
    EXPECT_TRUE(requestNames().empty());
    QTest::keyClick(nodes, Qt::Key_Return);
    EXPECT_EQ(takeRequest(), directoryRequest(nodeB, "C:"));
    EXPECT_EQ(m_dialogs.shown().size(), 0u);
}

TEST_F(RemoteNavigationTest, ArrowKeysPassDirectoriesWithoutAskingAndFillingAsksForNone)
{
    start();
    takeRequest();
    answer("C:", {{"one", "Yes"}, {"two", "Yes"}, {"three", "Yes"}});
    tick();
    EXPECT_TRUE(requestNames().empty());

    auto* list = control<QListWidget>("RDirList");
    list->setFocus();
    clickEntry("RDirList", "one");
    EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:\\one"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(requestNames().empty());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:\\three"));

    // A refresh while an entry is picked empties and refills the lists without a request.
    click("ForceRefresh");
    tick();
    EXPECT_EQ(entries("RDirList"), (Lines{"one", "two", "three"}));
    EXPECT_TRUE(requestNames().empty());
}

// Enter on an entry does what a click on it does, also on the entry already picked.
TEST_F(RemoteNavigationTest, EnterOnAnEntryActsAsAClick)
{
    start();
    takeRequest();
    answer("C:", {{"one", "Yes"}, {"two", "Yes"}, {"a.txt", "No"}});
    tick();

    auto* directories = control<QListWidget>("RDirList");
    directories->setFocus();
    directories->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    QTest::keyClick(directories, Qt::Key_Return);
    EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:\\two"));
    QTest::keyClick(directories, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:\\two"));

    auto* files = control<window::FileTable>("RFileList");
    files->setFocus();
    files->selectionModel()->setCurrentIndex(files->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(files, Qt::Key_Return);
    EXPECT_EQ(control<window::TextBox>("RFilename")->text().toStdString(), "C:\\a.txt");
    EXPECT_TRUE(requestNames().empty());
}

TEST_F(RemoteNavigationTest, RelayedMessageBoxComesOnceAndBeforeTheListing)
{
    start();
    takeRequest();
    const int style = 4 + 32 + 256; // Yes and No, question mark, second button first
    m_dialogs.setNextAnswer(7);
    answer("C:", topOfNodeA,
           "MSGBOX_Text= Copy done \r\nMSGBOX_Type=" + std::to_string(style) +
               "\r\nMSGBOX_Title=MOX\r\nMSGBOX=yes\r\n");

    tick();
    tick();

    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0], (testsupport::ShownBox{"Copy done", style, "MOX"}));
    EXPECT_EQ(flag("MSGBOX"), "No");
    EXPECT_EQ(flag("MSGBOX_Text"), "Copy done");
    EXPECT_EQ(entries("RDirList"), (Lines{"data", "Windows"}));
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
}

TEST_F(RemoteNavigationTest, MessageTypeThatIsNoNumberGivesAPlainBox)
{
    start();
    takeRequest();
    for (const char* type : {"OK", "", "99999999999"}) {
        answer("C:", {}, std::string("MSGBOX_Text=Hello\r\nMSGBOX_Type=") + type + "\r\nMSGBOX=Yes\r\n");
        tick();
        ASSERT_FALSE(m_dialogs.shown().empty());
        EXPECT_EQ(m_dialogs.shown().back(), (testsupport::ShownBox{"Hello", 0, ""})) << type;
    }
    EXPECT_EQ(m_dialogs.shown().size(), 3u);
}

TEST_F(RemoteNavigationTest, LowerAsksForTheParentOfTheDirectoryOnShow)
{
    start();
    takeRequest();
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\data\\logs", "C:\\data"}, {"C:\\data", "C:"}, {"C:", "C:"},
        {"C:\\data\\", "C:\\data"},     {"", ""},
    };
    for (const auto& [shown, parent] : cases) {
        SCOPED_TRACE(shown);
        answer(shown, {{"x", "Yes"}});
        tick();
        ASSERT_EQ(m_window->state().CurrentRemoteDir, shown);

        click("Lower");

        EXPECT_EQ(takeRequest(), directoryRequest("", parent));
        EXPECT_EQ(listedFor().back(), parent);
    }
}

// Remote names can hold any character; each path reaches the listing command as one argument and
// the request exactly as it was built.
TEST_F(RemoteNavigationTest, DirectoryNamesWithAnyCharacterArePassedUnchanged)
{
    start();
    takeRequest();
    const Lines names = {"x; touch pwned", "$(touch pwned)", "a b=c", "`id` | tee pwned", "caf\xc3\xa9 \xff"};
    std::vector<Entry> listing;
    for (const std::string& name : names)
        listing.push_back({name, "Yes"});
    answer("C:\\data", listing);
    tick();
    ASSERT_EQ(entries("RDirList").size(), names.size());

    for (const std::string& name : names) {
        clickEntry("RDirList", name);
        EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:\\data\\" + name));
        EXPECT_EQ(listedFor().back(), "C:\\data\\" + name);
    }
    EXPECT_FALSE(exists("pwned"));
}

TEST_F(RemoteNavigationTest, ListingCommandThatCannotStart)
{
    m_processes.setFailing(true);
    start();

    // The node pick goes on to write its request.
    EXPECT_EQ(takeRequest(), directoryRequest("node-a", "C:"));
    answer("C:\\data", {{"x", "Yes"}});
    tick();

    // Lower stops and says why; no request is written.
    click("Lower");
    EXPECT_TRUE(requestNames().empty());
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].style, 16);
    EXPECT_EQ(m_dialogs.shown()[0].text,
              "The listing command could not be started for \"C:\".\r\nCannot start lister --quiet");
}

TEST_F(RemoteNavigationTest, RequestThatCannotBeWritten)
{
    start();
    takeRequest();
    answer("C:\\data", {{"x", "Yes"}});
    tick();
    std::filesystem::remove_all(hostC("MOX/Input"));

    clickEntry("RDirList", "x");
    EXPECT_TRUE(m_dialogs.shown().empty());

    click("Lower");
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].style, 16);
    EXPECT_TRUE(m_dialogs.shown()[0].text.starts_with(
        "The request for the listing of \"C:\" could not be written.\r\n"))
        << m_dialogs.shown()[0].text;
    EXPECT_FALSE(exists("MOX/Input"));
}

// With the input directory gone a click writes no request: the log and the status bar say so, and
// the status bar does not tell of a request waiting for the engine.
TEST_F(RemoteNavigationTest, ARequestThatCannotBeWrittenIsHeard)
{
    start();
    takeRequest();
    answer("C:\\data", {{"x", "Yes"}});
    tick();
    std::filesystem::remove_all(hostC("MOX/Input"));
    const std::string before = programLog();

    clickEntry("RDirList", "x");

    const std::string said = "The Call_Directory request could not be written: ";
    const std::string logged = programLog().substr(before.size());
    EXPECT_TRUE(logged.starts_with(said)) << logged;
    const std::string notice = control<QLabel>("StatusNotice")->text().toStdString();
    EXPECT_TRUE(notice.starts_with(said)) << notice;
    const std::string engine = control<QLabel>("StatusEngine")->text().toStdString();
    EXPECT_EQ(engine.find("request waits"), std::string::npos) << engine;
    EXPECT_EQ(engine.find("1 request waiting"), std::string::npos) << engine;
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(RemoteNavigationTest, RefreshThatCannotMarkTheListingSaysWhy)
{
    writeDatabank("FileLoc", {{"VORN_MOX_Input", "C:\\MOX\\Input"},
                              {"VORN_MOX_Return", "C:\\Gone\\Return"},
                              {"OLMK Cluster Nodes", "C:\\MOX\\Nodes"},
                              {"Temporary path", "C:\\MOX\\Temp"}});
    start();

    click("ForceRefresh");

    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].style, 16);
    EXPECT_TRUE(m_dialogs.shown()[0].text.starts_with(
        "The listing in \"C:\\Gone\\Return\" could not be marked for a refresh.\r\n"))
        << m_dialogs.shown()[0].text;
}

// A click while the lists fill writes its request at once, and the engine's answer, though it comes
// before the fill ends, is shown by the next tick: the fill shows the listing it began whole. The
// click is handled between two batches, the lists by then showing part of the listing.
TEST_F(RemoteNavigationTest, ClickDuringAFillIsAnsweredAndShown)
{
    start();
    takeRequest();
    std::vector<Entry> many = numberedFiles(40);
    many.push_back({"logs", "Yes"});
    answer("C:\\data", many);
    m_clock.advanceOnEveryReading(0.02);
    int filesWhenClicked = -1;
    QTimer::singleShot(0, m_window.get(), [&] {
        EXPECT_EQ(m_window->state().CurrentRemoteDir, "C:\\data");
        filesWhenClicked = control<window::FileTable>("RFileList")->count();
        click("Lower");
        EXPECT_EQ(takeRequest(), directoryRequest("", "C:"));
        answer("C:", topOfNodeA);
    });

    tick();

    EXPECT_GT(filesWhenClicked, 0);
    EXPECT_LT(filesWhenClicked, 40);
    Lines files;
    for (const Entry& entry : numberedFiles(40))
        files.push_back(entry.name);
    EXPECT_EQ(entries("RFileList"), files);
    EXPECT_EQ(entries("RDirList"), Lines{"logs"});
    EXPECT_EQ(m_window->state().CurrentRemoteDir, "C:\\data");
    EXPECT_EQ(flag("New"), "Yes");

    tick();

    expectShown("C:", topOfNodeA);
}

// Filled in batches, the lists stay live: between two batches a timer set up before the tick fires
// each time, and the lists grow from one to the next, first to last.
TEST_F(RemoteNavigationTest, ListsFillInBatchesWithEventsHandledBetween)
{
    start();
    takeRequest();
    const std::vector<Entry> many = numberedFiles(200);
    answer("C:\\data", many);
    // Events fall due a frame (16 ms) after they were last handled; the clock is read at every
    // 32nd entry, so they fall due every 64 entries.
    m_clock.advanceOnEveryReading(0.008);
    std::vector<int> seen;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { seen.push_back(control<window::FileTable>("RFileList")->count()); });
    ticker.start(0);

    tick();
    ticker.stop();

    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.front(), 0);
    EXPECT_LT(seen.front(), 200);
    EXPECT_EQ(seen.back(), 200);
    // Several entries to a batch, not one.
    EXPECT_LT(seen.size(), 150u);
    expectShown("C:\\data", many);
}

// A listing far beyond what a list box of 16-bit counts could hold is shown whole, bytes and all,
// and the log reaches its file by the end of the tick with every entry's lines.
TEST_F(RemoteNavigationTest, HundredThousandEntriesAreShownWhole)
{
    start();
    takeRequest();
    constexpr int count = 100000;
    std::vector<Entry> many;
    for (int n = 1; n <= count; ++n)
        many.push_back(
            {"f-" + std::to_string(n) + (n % 1000 == 0 ? "\xe9" : ""), n % 10 == 0 ? "Yes" : "No"});
    answer("C:\\big", many);

    tick();

    Lines files;
    Lines directories;
    for (const Entry& entry : many)
        (entry.isADir == "Yes" ? directories : files).push_back(entry.name);
    EXPECT_EQ(window::entriesOf(*control<window::FileTable>("RFileList")), files);
    EXPECT_EQ(window::entriesOf(*control<QListWidget>("RDirList")), directories);
    EXPECT_EQ(m_window->state().CurrentRemoteDir, "C:\\big");
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
    const std::string log = programLog();
    EXPECT_NE(
        log.find(
            "3 - Current serial number:  100000 \r\n3 - Got entry: f-100000\xe9\r\nAdded as a directory\r\n"
            "3 - Current serial number:  100001 \r\n3 - Got entry: \r\nAbout to set <Old> entry to "
            "<Yes>\r\n\r\n"),
        std::string::npos);
    EXPECT_EQ(log.find("3 - Current serial number:  100002 "), std::string::npos);
}

} // namespace

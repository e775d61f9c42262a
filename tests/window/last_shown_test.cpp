#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QTest>

#include "protocol/return_databank.h"
#include "tests/support/window_fixture.h"
#include "window/list_controls.h"

namespace {

// Long enough that only a listing never shown makes a wait fail on a busy machine.
constexpr int Patience = 20000; // ms

// Window after window over one prefix: each start opens where the window before was closed.
class LastShownTest : public windowtest::WindowTest
{
  protected:
    // Start-up's log: the nodes in the order the directory lists them, whatever the box's order.
    std::string startLog()
    {
        std::string log = "MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\n";
        for (const std::string& node : m_files.listFiles("C:\\MOX\\Nodes\\*"))
            log += "1 - Found and added node: " + node + "\r\n";
        return log + "\r\n";
    }

    LastShownTest()
    {
        writeCluster({"node-a"});
        write("MOX/Nodes/node-b", "C=/srv/node-b\r\n");
        write("MOX/Input/.keep", "");
        write("work/a.txt", "");
        write("work/sub/c.txt", "");
    }

    // A start of the program: the process's current directory is where the desktop started it.
    void start()
    {
        m_drives.setCurrentDirectory("C:\\work");
        startWindow();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void closeWindow()
    {
        m_window->close();
        m_window.reset();
    }

    // Plays the engine answering with a listing of directory on node.
    void enginePublishes(const std::string& node, const std::string& directory)
    {
        databank::Data engine{services()};
        protocol::ReturnWriter(engine, "C:\\MOX\\Return")
            .writeListing({node, directory, {{"x.txt", false, 1, "11.12.2004 22:24:05"}}});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_window->state().CurrentRemoteDir == directory; }, Patience));
    }

    // The one request the start wrote, as "node directory", taken away as the engine takes it.
    std::string startRequest()
    {
        std::vector<std::string> requests;
        for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
            if (item.path().filename() != ".keep")
                requests.push_back(item.path().filename().string());
        if (requests.size() != 1) {
            ADD_FAILURE() << requests.size() << " requests instead of one";
            return "";
        }
        const std::string path = "C:\\MOX\\Input\\" + requests[0];
        const std::string request = m_data.Query(path, "ToName") + " " + m_data.Query(path, "ToPath");
        std::filesystem::remove(hostC("MOX/Input/" + requests[0]));
        return request;
    }

    std::string nodeOnBox() const { return control<window::DropDownList>("TargetComp")->text(); }
    std::string localFolder() const { return control<window::FileListBox>("LFileList")->path(); }
    std::string localTree() const { return control<window::DirListBox>("LDirList")->path(); }
};

TEST_F(LastShownTest, AStartOpensOnTheNodeAndFoldersShownWhenTheWindowWasLastClosed)
{
    start();
    EXPECT_EQ(startRequest(), "node-a C:");
    enginePublishes("node-b", "C:\\data\\sub");
    control<window::DirListBox>("LDirList")->setPath("C:\\work\\sub");
    closeWindow();

    start();

    EXPECT_EQ(nodeOnBox(), "node-b");
    EXPECT_EQ(startRequest(), "node-b C:\\data\\sub");
    EXPECT_EQ(localTree(), "C:\\work\\sub");
    EXPECT_EQ(localFolder(), "C:\\work\\sub");
    EXPECT_EQ(window::entriesOf(*control<window::FileListBox>("LFileList")),
              std::vector<std::string>{"c.txt"});
    EXPECT_EQ(programLog(), startLog()) << "start-up's log is the same";
    EXPECT_EQ(m_data.Query("C:\\Prog\\MOXDESK.DAT", "Last Node"), "node-b");
    EXPECT_EQ(m_data.Query("C:\\Prog\\MOXDESK.DAT", "Last Remote Dir"), "C:\\data\\sub");
    EXPECT_EQ(m_data.Query("C:\\Prog\\MOXDESK.DAT", "Last Local Dir"), "C:\\work\\sub");

    // A run that shows no listing forgets nothing of the last one shown.
    closeWindow();
    start();
    EXPECT_EQ(startRequest(), "node-b C:\\data\\sub");
}

// What was kept and is no longer there: the first node at its top, and the local pane where the
// program started.
TEST_F(LastShownTest, WhatIsGoneSinceGivesWayToTheFirstNodeAndTheStartingFolder)
{
    const struct
    {
        const char* name;
        windowtest::Entries kept;
        std::string request;
        std::string local;
    } cases[] = {
        {"node gone",
         {{"Last Node", "node-gone"}, {"Last Remote Dir", "C:\\data"}, {"Last Local Dir", "C:\\work\\sub"}},
         "node-a C:",
         "C:\\work\\sub"},
        {"node in another case",
         {{"Last Node", "NODE-B"}, {"Last Remote Dir", "C:\\data"}},
         "node-b C:\\data",
         "C:\\work"},
        {"no directory", {{"Last Node", "node-b"}}, "node-a C:", "C:\\work"},
        {"local folder gone", {{"Last Local Dir", "C:\\work\\gone"}}, "node-a C:", "C:\\work"},
        {"nothing kept", {{"Window", "not a place"}}, "node-a C:", "C:\\work"},
    };
    for (const auto& c : cases) {
        writeDatabank("Prog/MOXDESK.DAT", c.kept);

        start();

        EXPECT_EQ(startRequest(), c.request) << c.name;
        EXPECT_EQ(localFolder(), c.local) << c.name;
        EXPECT_EQ(programLog(), startLog()) << c.name;
        m_window.reset();
    }
}

} // namespace

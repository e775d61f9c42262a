#include <map>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>

#include "tests/support/listing_fixture.h"
#include "window/dialogs.h"
#include "window/list_controls.h"

namespace {

using testsupport::ShownBox;

// A listing as the engine writes it, naming its node.
std::string listingOf(const std::string& node, const std::string& directory, const std::string& file)
{
    return "CurrentNode=" + node + "\r\nCurrentDir=" + directory + "\r\nFile1=" + file +
           "\r\nIsADir1=No\r\nByteSize1=7\r\nDateTimeStamp1=01.02.2024 10:00:00\r\nFile2=\r\n";
}

// The keys of a request file.
std::map<std::string, std::string> keysOf(const std::string& request)
{
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    while (start < request.size()) {
        const std::size_t end = request.find("\r\n", start);
        const std::string line = request.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 2;
    }
    return keys;
}

struct Command
{
    const char* button;
    const char* nodeKey; // the key that names the remote node in its request; nullptr: sends none
};

const Command commands[] = {
    {"RDelete", "ToName"}, {"RRename", "ToName"}, {"RCopy", "ToName"},      {"Download", "FromName"},
    {"Upload", "ToName"},  {"Compare", "ToName"}, {"RProperties", nullptr},
};

// Node pick and listings on two nodes: a command acts on the node whose listing is on show, never on
// the node the box was just set to, and while no listing is on show it acts on nothing.
class NodeOnShowTest : public windowtest::ListingTest
{
  protected:
    NodeOnShowTest()
    {
        writeCluster({"node-a", "node-b"});
        write("work/local.txt", "a local file");
    }

    void writeListing(const std::string& node, const std::string& directory, const std::string& file)
    {
        write("MOX/Return", listingOf(node, directory, file) + "New=Yes\r\n");
    }
    void pickNode(const std::string& node)
    {
        auto* box = control<window::DropDownList>("TargetComp");
        box->pick(box->findText(QString::fromStdString(node)));
    }
    std::string boxText() const { return control<QComboBox>("TargetComp")->currentText().toStdString(); }
    std::string place() const { return control<QLabel>("StatusPlace")->text().toStdString(); }

    // Clicks each command, answering Yes to every question, and gives per command the node its
    // request named (empty: nothing was sent) and the boxes it showed.
    std::map<std::string, std::pair<std::string, std::vector<ShownBox>>>
    runEveryCommand(const std::string& remote)
    {
        std::map<std::string, std::pair<std::string, std::vector<ShownBox>>> outcome;
        for (const Command& command : commands) {
            type("RFilename", remote);
            type("LFilename", "C:\\work\\local.txt");
            const std::size_t before = m_dialogs.shown().size();
            for (int i = 0; i < 3; ++i)
                m_dialogs.setNextAnswer(window::button::Yes);
            click(command.button);
            m_dialogs.clearAnswers();
            const std::vector<std::string> sent = takeRequests();
            std::string node;
            if (command.nodeKey != nullptr && sent.size() == 1)
                node = keysOf(sent[0])[command.nodeKey];
            EXPECT_LE(sent.size(), 1u) << command.button;
            outcome[command.button] = {
                node, std::vector<ShownBox>(m_dialogs.shown().begin() + static_cast<long>(before),
                                            m_dialogs.shown().end())};
        }
        return outcome;
    }

    // What every command did when no listing was on show: nothing sent, a notice only.
    void expectEveryCommandRefused(const std::string& remote)
    {
        for (const auto& [button, result] : runEveryCommand(remote)) {
            EXPECT_EQ(result.first, "") << button;
            ASSERT_EQ(result.second.size(), 1u) << button;
            EXPECT_TRUE(result.second[0].text.starts_with("No remote listing is on show yet."))
                << button << ": " << result.second[0].text;
            EXPECT_EQ(result.second[0].style, 64) << button;
        }
    }

    void expectEveryCommandOn(const std::string& node, const std::string& remote)
    {
        for (const auto& [button, result] : runEveryCommand(remote)) {
            if (button == "RProperties") {
                ASSERT_EQ(result.second.size(), 1u);
                EXPECT_EQ(result.second[0].title, "Remote file properties");
                continue;
            }
            EXPECT_EQ(result.first, node) << button;
            // Every question about a remote file names the node it is on.
            for (const ShownBox& box : result.second) {
                if (box.text.find("remote file") != std::string::npos ||
                    box.text.find("delete") != std::string::npos) {
                    EXPECT_TRUE(box.text.ends_with(" on " + node)) << button << ": " << box.text;
                }
            }
        }
    }
};

TEST_F(NodeOnShowTest, APickAnsweredLateLeavesNothingToActOnUntilItsListingComes)
{
    start();
    writeListing("node-a", "C:", "boot.ini");
    tick();
    ASSERT_EQ(boxText(), "node-a");

    pickNode("node-b");
    EXPECT_EQ(takeRequests().size(), 1u);
    // The other node's lists are gone, the box names the node picked, the status bar says why.
    EXPECT_TRUE(window::entriesOf(*control<window::FileTable>("RFileList")).empty());
    EXPECT_EQ(boxText(), "node-b");
    EXPECT_EQ(place(), "Waiting for the listing of node-b\u2026");
    // A tick that finds the lists empty does not bring node-a's listing back meanwhile.
    write("MOX/Return", listingOf("node-a", "C:", "boot.ini") + "New=No\r\nOld=Yes\r\n");
    tick();
    EXPECT_TRUE(window::entriesOf(*control<window::FileTable>("RFileList")).empty());
    expectEveryCommandRefused("C:\\boot.ini");

    writeListing("node-b", "C:", "boot.ini");
    tick();
    EXPECT_EQ(boxText(), "node-b");
    expectEveryCommandOn("node-b", "C:\\boot.ini");
}

TEST_F(NodeOnShowTest, APickThatFailedKeepsNothingOnShow)
{
    start();
    writeListing("node-a", "C:", "boot.ini");
    tick();

    pickNode("node-b");
    takeRequests();
    // The engine answers the pick with a message only; the databank still holds node-a's listing.
    write("MOX/Return", listingOf("node-a", "C:", "boot.ini") +
                            "New=No\r\nOld=Yes\r\nMSGBOX_Text=node-b cannot be reached\r\nMSGBOX_Type=16\r\n"
                            "MSGBOX_Title=MOX\r\nMSGBOX=Yes\r\n");
    m_dialogs.setNextAnswer(window::button::Ok);
    tick();

    EXPECT_EQ(m_dialogs.shown().back().text, "node-b cannot be reached");
    EXPECT_EQ(boxText(), "node-b");
    EXPECT_EQ(place(), "No listing of node-b: the engine answered with a message");
    expectEveryCommandRefused("C:\\boot.ini");
}

// The engine answers an earlier directory click of node-a after node-b was picked (it was busy with a
// transfer): that listing is on show, and the box names its node again.
TEST_F(NodeOnShowTest, AListingOfTheNodeLeftThatComesLateBringsTheBoxBackToIt)
{
    start();
    writeListing("node-a", "C:", "boot.ini");
    tick();
    pickNode("node-b");
    takeRequests();

    writeListing("node-a", "C:\\data", "boot.ini");
    tick();

    EXPECT_EQ(boxText(), "node-a");
    expectEveryCommandOn("node-a", "C:\\data\\boot.ini");

    writeListing("node-b", "C:", "boot.ini");
    tick();
    EXPECT_EQ(boxText(), "node-b");
    expectEveryCommandOn("node-b", "C:\\boot.ini");
}

// Start-up asks for the first node; the return databank still holds the listing of an earlier run,
// of another node, and the first node never answers.
TEST_F(NodeOnShowTest, AtStartUpTheListingOfAnEarlierRunIsShownWithItsOwnNode)
{
    writeListing("node-b", "C:", "boot.ini");
    start();
    ASSERT_EQ(boxText(), "node-a");

    tick();

    EXPECT_EQ(boxText(), "node-b");
    expectEveryCommandOn("node-b", "C:\\boot.ini");
}

TEST_F(NodeOnShowTest, ADeleteQuestionNamesTheNodeAndAnswersNoByDefault)
{
    start();
    writeListing("node-b", "C:", "boot.ini");
    tick();
    clickRemoteFile("boot.ini");
    m_dialogs.setNextAnswer(window::button::No);

    click("RDelete");

    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0],
              (ShownBox{"Are you sure you want to delete this file??\r\nC:\\boot.ini on node-b",
                        window::style::YesNo + window::style::Stop + window::style::DefaultButton2,
                        "Are you sure?"}));
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(NodeOnShowTest, ABareNameIsAFileOfTheDirectoryOnShow)
{
    start();
    writeListing("node-a", "C:\\data", "a.txt");
    tick();
    clickRemoteFile("a.txt");

    const struct
    {
        const char* button;
        const char* typed;
        const char* key;
        const char* expected;
    } cases[] = {
        {"RRename", "renamed.txt", "ToPath", "C:\\data\\renamed.txt"},
        {"RCopy", "copy of a.txt", "ToPath", "C:\\data\\copy of a.txt"},
        {"RRename", "C:\\other\\b.txt", "ToPath", "C:\\other\\b.txt"},
        {"RCopy", "sub\\b.txt", "ToPath", "C:\\data\\sub\\b.txt"},
        {"RCopy", "\\b.txt", "ToPath", "C:\\b.txt"},
        {"RDelete", "a.txt", "ToPath", "C:\\data\\a.txt"},
        {"Download", "a.txt", "FromPath", "C:\\data\\a.txt"},
    };
    for (const auto& c : cases) {
        type("RFilename", c.typed);
        m_dialogs.setNextAnswer(window::button::Yes);
        click(c.button);
        m_dialogs.clearAnswers();
        const std::vector<std::string> sent = takeRequests();
        ASSERT_EQ(sent.size(), 1u) << c.button << " " << c.typed;
        EXPECT_EQ(keysOf(sent[0])[c.key], c.expected) << c.button << " " << c.typed;
    }
}

} // namespace

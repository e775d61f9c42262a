/*
 * Tests the window's start-up: the log it writes while reading the location databank and the nodes
 * directory, the order of the node box, the local pane's caption, the marking of the return
 * databank, and when the poll timer starts. The fixture makes the engine's input directory before
 * each test; each test then writes databanks and node files, starts the window, and reads controls
 * by their object names along with the program log. A parameterised suite arranges broken starts
 * through BadStartTest's public helpers and checks that start-up still finishes with the poll
 * timer running.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTimer>

#include "tests/support/window_fixture.h"
#include "window/list_controls.h"

namespace {

using windowtest::Entries;

class StartUpTest : public windowtest::WindowTest
{
  protected:
    // The engine's input directory, so that the first node's request is written; one that cannot be
    // written is said in the log.
    StartUpTest() { write("MOX/Input/.keep", ""); }

    // Returns the box's item texts in their shown order, so comparing with a vector checks both
    // which nodes are offered and their order.
    std::vector<std::string> nodeBox() const
    {
        std::vector<std::string> entries;
        auto* box = control<QComboBox>("TargetComp");
        for (int i = 0; i < box->count(); ++i)
            entries.push_back(box->itemText(i).toStdString());
        return entries;
    }

    std::string localCaption() const { return control<QGroupBox>("LFrame")->title().toStdString(); }
    bool pollTimerRuns() const { return control<QTimer>("RRefresh")->isActive(); }
};

TEST_F(StartUpTest, LogsEachNodeFileInListingOrderAndOffersOnlyNodes)
{
    // What each name of the directory does, whatever order the file system lists them in.
    const std::map<std::string, std::string> lineOf = {
        {"OLMCREATE.DIR", "1 - Found dircheck file"},       {"olmcreate.dir", "1 - Found dircheck file"},
        {"0.0.0.0", "1 - Found local node file"},           {"   ", "1 - Found blank entry"},
        {"node-a", "1 - Found and added node: node-a"},     {"Node-B", "1 - Found and added node: Node-B"},
        {" node-c ", "1 - Found and added node:  node-c "},
    };
    std::vector<std::string> names;
    for (const auto& [name, line] : lineOf)
        names.push_back(name);
    writeCluster(names);
    write("MOX/Nodes/.hidden-node", "");
    std::filesystem::create_directories(hostC("MOX/Nodes/subdirectory-node"));

    startWindow();

    // The log runs: return path, header, one line per listed name in listing order, then an empty
    // line that ends it.
    std::string expected = "MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\n";
    for (const std::string& name : m_files.listFiles("C:\\MOX\\Nodes\\*"))
        expected += lineOf.at(name) + "\r\n";
    expected += "\r\n";
    EXPECT_EQ(programLog(), expected);
    // The box, unlike the log, offers the nodes by name.
    EXPECT_EQ(nodeBox(), (std::vector<std::string>{" node-c ", "node-a", "Node-B"}));
    EXPECT_EQ(control<QComboBox>("TargetComp")->currentIndex(), 0);
}

// Whatever order the directory lists them in, the box offers the nodes as a person reads them:
// regardless of case, numbers by their value. The first of them is picked.
TEST_F(StartUpTest, TheNodeBoxOffersTheNodesByName)
{
    // Ordering numbers by value puts node-1, Node-2, node-10 in that order, whereas plain text
    // comparison would put node-10 before Node-2.
    writeCluster({"node-10", "Node-2", "alpha", "node-1", "Beta", "ALPHA"});
    write("MOX/Input/.keep", "");

    startWindow();

    // Names that differ only in case stay in the directory's order.
    const std::vector<std::string> listed = m_files.listFiles("C:\\MOX\\Nodes\\*");
    // Comparing the two iterators tells which spelling the listing gave first, and that spelling
    // leads the expected box.
    const bool upperFirst =
        std::find(listed.begin(), listed.end(), "ALPHA") < std::find(listed.begin(), listed.end(), "alpha");
    const std::vector<std::string> alphas =
        upperFirst ? std::vector<std::string>{"ALPHA", "alpha"} : std::vector<std::string>{"alpha", "ALPHA"};
    std::vector<std::string> expected = alphas;
    expected.insert(expected.end(), {"Beta", "node-1", "Node-2", "node-10"});
    EXPECT_EQ(nodeBox(), expected);
    // The request for the first node, written to Input/1, names whichever node is picked, that is,
    // the top of the box.
    EXPECT_EQ(m_data.Query("C:\\MOX\\Input\\1", "ToName"), expected[0]);
    EXPECT_EQ(m_data.Query("C:\\MOX\\Input\\1", "ToPath"), "C:");
}

TEST_F(StartUpTest, ReadsTheLocationAndCaptionsTheLocalPane)
{
    writeCluster({"node-a"});

    const window::Window& window = startWindow();

    EXPECT_EQ(window.state().ReturnFilePath, "C:\\MOX\\Return");
    EXPECT_EQ(window.state().LocalDescription, "Desk One");
    // No remote directory has been read yet at start-up.
    EXPECT_EQ(window.state().CurrentRemoteDir, "");
    EXPECT_EQ(localCaption(), "Local (Desk One)");
}

TEST_F(StartUpTest, MarksTheReturnDatabankListingUnseen)
{
    writeCluster({"node-a"});
    writeDatabank("MOX/Return", {{"Old", "Yes"}, {"New", "No"}});

    startWindow();

    // Every flag ends as "No", whatever it held before.
    EXPECT_EQ(m_data.Query("C:\\MOX\\Return", "Old"), "No");
    EXPECT_EQ(m_data.Query("C:\\MOX\\Return", "New"), "No");
}

TEST_F(StartUpTest, PicksTheFirstNodeOnceAndOnlyThenStartsThePollTimer)
{
    writeCluster({"node-a", "node-b"});
    // The window is built but not loaded, so the spy and the lambda are connected before the first
    // pick can happen.
    makeWindow();
    auto* box = control<window::DropDownList>("TargetComp");
    QSignalSpy picks(box, &window::DropDownList::clicked);
    // It starts true, so that a missing pick also fails the check on it.
    bool timerRanAtPick = true;
    QObject::connect(box, &window::DropDownList::clicked, [&] { timerRanAtPick = pollTimerRuns(); });
    EXPECT_FALSE(pollTimerRuns());

    m_window->load();

    EXPECT_EQ(picks.count(), 1);
    EXPECT_FALSE(timerRanAtPick);
    EXPECT_TRUE(pollTimerRuns());
    EXPECT_EQ(control<QTimer>("RRefresh")->interval(), 1000);
}

TEST_F(StartUpTest, ASecondStartReplacesTheLogOfTheFirst)
{
    writeCluster({"node-a"});
    // A 500-byte old log must be replaced, not appended to.
    write("Prog/MOXDESK.LOG", std::string(500, 'x'));

    startWindow();

    EXPECT_EQ(programLog(), "MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\n"
                            "1 - Found and added node: node-a\r\n\r\n");
}

TEST_F(StartUpTest, WithoutADescriptionTheCaptionIsEmptyBrackets)
{
    writeCluster({"node-a"});
    // The settings databank lacks the description key, so the caption has nothing between its
    // brackets.
    writeDatabank("MOX/Settings", {{"Other", "x"}});

    startWindow();

    EXPECT_EQ(localCaption(), "Local ()");
}

TEST_F(StartUpTest, AnEmptyNodesKeyOffersTheFilesOfTheCurrentDrivesRoot)
{
    writeDatabank("FileLoc", {{"VORN_MOX_Return", "C:\\MOX\\Return"}});
    write("root-node", "");

    startWindow();

    // The location databank itself lies in the root: it is offered like any other file there.
    EXPECT_EQ(nodeBox(), (std::vector<std::string>{"FileLoc", "root-node"}));
}

// Forward declared so that BadStart's arrange can take the fixture before that fixture is defined.
class BadStartTest;

struct BadStart
{
    const char* name;
    // Runs on the fixture before the window starts.
    std::function<void(BadStartTest&)> arrange;
    std::optional<std::string> log; // none: no log is written
    std::vector<std::string> nodes;
    std::string caption;
};

class BadStartTest : public StartUpTest, public ::testing::WithParamInterface<BadStart>
{
  public:
    // These public wrappers let the arrange lambdas, which are not members, reach the fixture's
    // helpers.
    void cluster(const std::vector<std::string>& nodes) { writeCluster(nodes); }
    void file(const std::string& relative, const std::string& bytes) { write(relative, bytes); }
    void databank(const std::string& relative, const Entries& entries) { writeDatabank(relative, entries); }
    std::string host(const std::string& relative) { return hostC(relative); }
    // Maps the drive to a directory under the prefix root named missing, which these tests never
    // create.
    void driveWithoutRoot(char letter) { m_prefix.addDrive(letter, m_prefix.root() + "/missing", true); }
    void programDirectory(const std::string& directory) { m_environment.setProgramDirectory(directory); }
};

const std::string NoNodesLog =
    "MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\n\r\n";
// The return path is empty because no location databank gives it, and FileLoc, standing in the
// root, is the only node.
const std::string FileLocAsNodeLog = "MOX return file: \r\nAbout to read OLM cluster nodes (1)\r\n"
                                     "1 - Found and added node: FileLoc\r\n\r\n";

const BadStart badStarts[] = {
    // The first databank access writes the temporary directory back into a new location databank,
    // which then stands in the root that an empty nodes key lists.
    {"MissingLocationDatabank", [](BadStartTest&) {}, FileLocAsNodeLog, {"FileLoc"}, "Local ()"},
    // The listing cannot be marked unseen: the log says so.
    {"UnwritableReturnDatabank",
     [](BadStartTest& test) {
         // With a directory in its place, the return databank cannot be created, so its flag
         // cannot be set.
         test.cluster({});
         std::filesystem::create_directories(test.host("MOX/Return"));
     },
     "MOX return file: C:\\MOX\\Return\r\nThe flag Old could not be set in C:\\MOX\\Return: Cannot create "
     "databank C:\\MOX\\Return: something else stands there\r\n"
     "About to read OLM cluster nodes (1)\r\n\r\n",
     {},
     "Local (Desk One)"},
    // A directory where the location databank should be reads as no databank; the empty nodes key
    // then lists the root. The steps that read it are skipped, said once; the first node's request
    // cannot be written, and the log says why.
    {"UnreadableLocationDatabank",
     [](BadStartTest& test) {
         // A directory named FileLoc blocks the location databank both when it is read and when
         // the request is written.
         std::filesystem::create_directories(test.host("FileLoc"));
         test.file("loose-file", "");
     },
     "A step could not be carried out and was skipped: Cannot create databank C:\\FileLoc: something else "
     "stands there\r\nMOX return file: \r\nAbout to read OLM cluster nodes (1)\r\n1 - Found and added node: "
     "loose-file\r\nThe Call_Directory request could not be written: Cannot create databank C:\\FileLoc: "
     "something else stands there\r\n\r\n",
     {"loose-file"},
     "Local ()"},
    {"AbsentKeys",
     [](BadStartTest& test) {
         // A location databank without the return and nodes keys behaves like a missing one,
         // except that no databank is created.
         test.databank("FileLoc", {{"Something", "else"}});
     },
     "MOX return file: \r\nAbout to read OLM cluster nodes (1)\r\n1 - Found and added node: FileLoc\r\n\r\n",
     {"FileLoc"},
     "Local ()"},
    {"MissingNodesDirectory",
     [](BadStartTest& test) {
         test.cluster({});
         // A missing nodes directory lists nothing and adds no line beyond the header.
         std::filesystem::remove_all(test.host("MOX/Nodes"));
     },
     NoNodesLog,
     {},
     "Local (Desk One)"},
    {"NodesOnADriveWithoutRoot",
     [](BadStartTest& test) {
         test.cluster({});
         test.driveWithoutRoot('D');
         // Only the nodes key points to the drive without a root, so the return path and the
         // caption are still read.
         test.databank("FileLoc", {{"VORN_MOX_Return", "C:\\MOX\\Return"},
                                   {"OLMK Settings", "C:\\MOX\\Settings"},
                                   {"OLMK Cluster Nodes", "D:\\Nodes"}});
     },
     "MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\nA step could not be carried "
     "out and was skipped: Cannot list D:\\Nodes\\*: Drive D: is not ready: D:\\Nodes\\\r\n\r\n",
     {},
     "Local (Desk One)"},
    {"ProgramDirectoryCannotHoldTheLog",
     [](BadStartTest& test) {
         test.cluster({"node-a"});
         // With the program directory missing, no log can be written, yet the nodes are still read
         // and offered.
         test.programDirectory("C:\\No\\Such\\Directory");
     },
     std::nullopt,
     {"node-a"},
     "Local (Desk One)"},
    {"DriveCWithoutRoot",
     [](BadStartTest& test) { test.driveWithoutRoot('C'); },
     std::nullopt,
     {},
     "Local ()"},
};

TEST_P(BadStartTest, StartUpGoesOnAndEnablesThePollTimer)
{
    const BadStart& bad = GetParam();
    bad.arrange(*this);

    startWindow();

    // A case without a log text requires the log file to be absent.
    if (bad.log)
        EXPECT_EQ(programLog(), *bad.log);
    else
        EXPECT_FALSE(exists("Prog/MOXDESK.LOG"));
    EXPECT_EQ(nodeBox(), bad.nodes);
    EXPECT_EQ(localCaption(), bad.caption);
    // Every case must leave the poll timer running, whichever steps failed.
    EXPECT_TRUE(pollTimerRuns());
}

INSTANTIATE_TEST_SUITE_P(Window, BadStartTest, ::testing::ValuesIn(badStarts),
                         [](const ::testing::TestParamInfo<BadStart>& param) {
                             // Each case's name becomes its test name, so it must hold only
                             // letters, digits and underscores.
                             return std::string(param.param.name);
                         });

} // namespace

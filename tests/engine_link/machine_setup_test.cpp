/*
 * Tests the machine setup of engine_link. It covers checking a MachineForm into a list of problems
 * in words, saving a machine as its host keys and then a node file, reading a node file back into
 * a form, and removing one. The fixture points FileLoc at a settings file and a cluster nodes
 * directory, names this computer through the settings, adds one existing node and sets the state
 * directory. NodeWrite::Add refuses to overwrite an existing node file, while NodeWrite::Replace
 * rewrites one in full and skips the check on the name.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "engine_link/machine_setup.h"
#include "platform/failure.h"

namespace {

namespace fs = std::filesystem;
using engine_link::MachineForm;
using engine_link::NodeWrite;

const engine_link::HostKey Key{"ssh-ed25519",
                               "AAAAC3NzaC1lZDI1NTE5AAAAIOJahw0biNrTPN0q9z3KnmoGFpDp9tI3oSKZs1wvK3Qv"};

// A form with no problems: node, host, port, user, key file and drives, with a lowercase "d" and
// no transfers-at-once value.
const MachineForm Good{
    "node-s", "127.0.0.1", "2222", "mox", "/home/mox/.ssh/id_ed25519", {{"C", "/srv/c"}, {"d", "/srv/d"}}};

// A cluster whose nodes are in C:\Nodes (one folder node, node-a), on the computer "Desk One", with
// the state directory C:\State.
class MachineSetupTest : public DatabankFixture
{
  protected:
    MachineSetupTest()
    {
        write("FileLoc",
              "Temporary path=C:\\Prog\r\nOLMK Settings=C:\\Settings\r\nOLMK Cluster Nodes=C:\\Nodes\r\n");
        // The computer's name comes from this Describtion entry; a node with that name in any case
        // is refused as the computer's own.
        write("Settings", "Describtion=Desk One\r\n");
        // node-a already exists, so it serves both for the exists-already check and for reading
        // and removal.
        write("Nodes/node-a", "Drive C=/srv/a\r\n");
        environment.setVariable("XDG_STATE_HOME", hostC("State"));
    }

    std::vector<std::string> namesInNodes() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(hostC("Nodes")))
            names.push_back(entry.path().filename().string());
        // Sorted so the comparisons do not depend on the order the directory is listed in.
        std::sort(names.begin(), names.end());
        return names;
    }
    // As the drive map gives it.
    std::string knownHostsHostPath() const { return m_drives.toHost("C:\\State\\moxdesk\\known_hosts"); }
};

TEST_F(MachineSetupTest, EachProblemOfTheFormIsSaidInWords)
{
    // Checked against the fixture's data, where the cluster nodes directory and existing nodes are
    // known.
    EXPECT_EQ(engine_link::machineFormProblems(data, Good, NodeWrite::Add), std::vector<std::string>{});
    // Blanks around host, port, user and drive values are trimmed, an empty key file is accepted,
    // and a drive row left fully empty is ignored.
    EXPECT_EQ(engine_link::machineFormProblems(
                  data, {"n", " h ", " 22 ", " u ", "", {{" c ", " /x "}, {"", ""}}}, NodeWrite::Add),
              std::vector<std::string>{})
        << "blanks around values and rows left empty";

    // Each form differs from a good one in one field and must give exactly one problem, containing
    // the given piece of text.
    const struct
    {
        const char* what;
        MachineForm form;
        std::string problem; // a piece of the one problem said
    } cases[] = {
        {"no name", {"", "h", "22", "u", "", {{"C", "/"}}}, "Give the node a name"},
        {"blanks around the name", {" n", "h", "22", "u", "", {{"C", "/"}}}, "begins or ends with a blank"},
        {"a name no file may have", {"a/b", "h", "22", "u", "", {{"C", "/"}}}, "cannot be a file name"},
        {"a pattern for a name", {"a*", "h", "22", "u", "", {{"C", "/"}}}, "cannot be a file name"},
        {"a control character in the name",
         {"a\tb", "h", "22", "u", "", {{"C", "/"}}},
         "cannot be a file name"},
        {"a hidden name", {".n", "h", "22", "u", "", {{"C", "/"}}}, "hidden"},
        {"the dircheck file", {"olmcreate.dir", "h", "22", "u", "", {{"C", "/"}}}, "kept for a file"},
        {"the local node's file", {"0.0.0.0", "h", "22", "u", "", {{"C", "/"}}}, "kept for a file"},
        {"a Windows device", {"com1.txt", "h", "22", "u", "", {{"C", "/"}}}, "device"},
        {"too long a name", {std::string(256, 'n'), "h", "22", "u", "", {{"C", "/"}}}, "too long"},
        {"a node that exists, in another case",
         {"NODE-A", "h", "22", "u", "", {{"C", "/"}}},
         "exists already"},
        {"this computer's node", {"desk one", "h", "22", "u", "", {{"C", "/"}}}, "this computer's own node"},
        {"no host", {"n", " ", "22", "u", "", {{"C", "/"}}}, "Give the machine's host"},
        {"a host like an option",
         {"n", "-oProxyCommand=x", "22", "u", "", {{"C", "/"}}},
         "begins with \"-\""},
        {"a host with a blank", {"n", "a b", "22", "u", "", {{"C", "/"}}}, "no host name or address"},
        {"a host with a shell's character",
         {"n", "a;b", "22", "u", "", {{"C", "/"}}},
         "no host name or address"},
        {"no port", {"n", "h", "", "u", "", {{"C", "/"}}}, "no port number"},
        {"port 0", {"n", "h", "0", "u", "", {{"C", "/"}}}, "no port number"},
        {"port too high", {"n", "h", "65536", "u", "", {{"C", "/"}}}, "no port number"},
        {"a port with letters", {"n", "h", "22a", "u", "", {{"C", "/"}}}, "no port number"},
        {"no user", {"n", "h", "22", "", "", {{"C", "/"}}}, "Give the user"},
        {"a user like an option", {"n", "h", "22", "-l", "", {{"C", "/"}}}, "begins with \"-\""},
        {"a user with a blank", {"n", "h", "22", "a b", "", {{"C", "/"}}}, "blank or a control character"},
        {"a relative key file", {"n", "h", "22", "u", "id_ed25519", {{"C", "/"}}}, "no absolute path"},
        {"a line end in the key file", {"n", "h", "22", "u", "/k\nX=1", {{"C", "/"}}}, "control character"},
        {"no drive", {"n", "h", "22", "u", "", {}}, "Give drive C:"},
        {"no drive C", {"n", "h", "22", "u", "", {{"D", "/d"}}}, "Give drive C:"},
        {"no drive letter", {"n", "h", "22", "u", "", {{"C", "/"}, {"CD", "/d"}}}, "no drive letter"},
        {"a drive twice", {"n", "h", "22", "u", "", {{"C", "/"}, {"c", "/c"}}}, "drive C: twice"},
        {"a drive without directory", {"n", "h", "22", "u", "", {{"C", ""}}}, "Give the directory"},
        {"a relative directory", {"n", "h", "22", "u", "", {{"C", "srv/c"}}}, "is not absolute"},
        {"a Windows directory", {"n", "h", "22", "u", "", {{"C", "C:\\srv"}}}, "is not absolute"},
        {"a line end in a directory",
         {"n", "h", "22", "u", "", {{"C", "/a\r\nTransport=x"}}},
         "control character"},
        {"no transfers at once", {"n", "h", "22", "u", "", {{"C", "/"}}, "0"}, "transfers at once \"0\""},
        {"too many transfers at once", {"n", "h", "22", "u", "", {{"C", "/"}}, "33"}, "from 1 to 32"},
        {"transfers at once in words", {"n", "h", "22", "u", "", {{"C", "/"}}, "two"}, "from 1 to 32"},
    };
    // ASSERT on the count first, so front() is never read from an empty list and an unexpected
    // extra problem is shown.
    for (const auto& c : cases) {
        const std::vector<std::string> problems =
            engine_link::machineFormProblems(data, c.form, NodeWrite::Add);
        ASSERT_EQ(problems.size(), 1U) << c.what << ": " << (problems.empty() ? "none" : problems.back());
        EXPECT_NE(problems.front().find(c.problem), std::string::npos) << c.what << ": " << problems.front();
    }
}

// The same name that Add refuses as existing is accepted by Replace, since Replace is meant to
// rewrite that very file.
TEST_F(MachineSetupTest, AnExistingNodesNameIsNotCheckedWhenItsFileIsReplaced)
{
    MachineForm form = Good;
    form.node = "node-a";
    EXPECT_EQ(engine_link::machineFormProblems(data, form, NodeWrite::Add).size(), 1U);
    EXPECT_EQ(engine_link::machineFormProblems(data, form, NodeWrite::Replace), std::vector<std::string>{});
}

// Add writes the host key to the state directory's known-hosts file, then writes a new node file
// that names that file.
TEST_F(MachineSetupTest, AddingWritesTheKeysAndThenTheNodeFileNamingThem)
{
    engine_link::saveMachine(data, Good, {Key}, "", NodeWrite::Add);

    // The port is not 22, so the pinned name is bracketed with its port.
    EXPECT_EQ(read("State/moxdesk/known_hosts"), "[127.0.0.1]:2222 ssh-ed25519 " + Key.blob + "\n");
    // The node file lists its keys in a fixed order with CR LF endings. Drive letters are
    // upper-cased, the known-hosts path is given as the drive map's host path, and no transfers
    // line is written for the default.
    EXPECT_EQ(read("Nodes/node-s"), "Transport=sftp\r\nHost=127.0.0.1\r\nPort=2222\r\nUser=mox\r\n"
                                    "Key File=/home/mox/.ssh/id_ed25519\r\nKnown Hosts File=" +
                                        knownHostsHostPath() + "\r\nDrive C=/srv/c\r\nDrive D=/srv/d\r\n");
    EXPECT_EQ(namesInNodes(), (std::vector<std::string>{"node-a", "node-s"})) << "nothing left aside";

    const auto machine = engine_link::readMachineNode(data, "node-s");
    ASSERT_TRUE(machine.has_value());
    // Reading back gives the drive letter as upper case and fills in transfers at once as "2", the
    // default the written file left out.
    EXPECT_EQ(engine_link::formOf("node-s", *machine), (MachineForm{"node-s",
                                                                    "127.0.0.1",
                                                                    "2222",
                                                                    "mox",
                                                                    "/home/mox/.ssh/id_ed25519",
                                                                    {{"C", "/srv/c"}, {"D", "/srv/d"}},
                                                                    "2"}));
}

// The check passed earlier, but the file now exists, so Add must fail with AlreadyExists instead
// of overwriting it.
TEST_F(MachineSetupTest, AddingNeverReplacesAnotherNodesFile)
{
    // Another window added the node after the form was checked.
    write("Nodes/node-s", "Drive C=/srv/theirs\r\n");

    try {
        engine_link::saveMachine(data, Good, {Key}, "", NodeWrite::Add);
        FAIL() << "added over another node's file";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::AlreadyExists);
    }
    // The other node's file keeps its content, and nothing else is left in the directory.
    EXPECT_EQ(read("Nodes/node-s"), "Drive C=/srv/theirs\r\n");
    EXPECT_EQ(namesInNodes(), (std::vector<std::string>{"node-a", "node-s"}));
}

// Replace writes only the keys it knows: the hand-written Note and the dropped drive E vanish. An
// empty key file writes no Key File line, and with no new keys the given known-hosts path is used
// as it stands.
TEST_F(MachineSetupTest, ReplacingRewritesTheWholeFileAndKeepsItsKnownHostsWithoutNewKeys)
{
    write("Nodes/node-s", "Transport=sftp\r\nHost=old\r\nUser=old\r\nKnown Hosts File=/etc/ssh/hosts\r\n"
                          "Drive C=/old\r\nDrive E=/gone\r\nNote=by hand\r\n");
    MachineForm form = Good;
    form.keyFile = "";
    form.drives = {{"C", "/new"}};

    engine_link::saveMachine(data, form, {}, "/etc/ssh/hosts", NodeWrite::Replace);

    EXPECT_EQ(read("Nodes/node-s"), "Transport=sftp\r\nHost=127.0.0.1\r\nPort=2222\r\nUser=mox\r\n"
                                    "Known Hosts File=/etc/ssh/hosts\r\nDrive C=/new\r\n");
    // No keys were given, so the state directory's known-hosts file is never created.
    EXPECT_FALSE(fs::exists(knownHostsHostPath())) << "no keys, no known-hosts file";
    EXPECT_EQ(namesInNodes(), (std::vector<std::string>{"node-a", "node-s"}));
}

// A value read from the file survives a save. The " 2 " given later is trimmed, equals the default
// and is then left out, while the absent port is written out as 22.
TEST_F(MachineSetupTest, TransfersAtOnceWrittenByHandSurviveAnEditAndAFormMayChangeThem)
{
    write("Nodes/node-s", "Transport=sftp\r\nHost=h\r\nUser=u\r\nKnown Hosts File=/k\r\n"
                          "Transfers At Once=5\r\nDrive C=/c\r\n");
    const auto machine = engine_link::readMachineNode(data, "node-s");
    ASSERT_TRUE(machine.has_value());
    MachineForm form = engine_link::formOf("node-s", *machine);
    EXPECT_EQ(form.transfersAtOnce, "5");

    engine_link::saveMachine(data, form, {}, "/k", NodeWrite::Replace);
    EXPECT_EQ(read("Nodes/node-s"), "Transport=sftp\r\nHost=h\r\nPort=22\r\nUser=u\r\nKnown Hosts File=/k\r\n"
                                    "Transfers At Once=5\r\nDrive C=/c\r\n");

    form.transfersAtOnce = " 2 ";
    engine_link::saveMachine(data, form, {}, "/k", NodeWrite::Replace);
    EXPECT_EQ(read("Nodes/node-s"), "Transport=sftp\r\nHost=h\r\nPort=22\r\nUser=u\r\nKnown Hosts File=/k\r\n"
                                    "Drive C=/c\r\n")
        << "the default is not written";
}

// Each case makes one kind of file open throw, CreatePrivate for the known-hosts file and
// CreateExclusive for the node file. Neither failure may leave a node file behind.
TEST_F(MachineSetupTest, AFailingWriteLeavesNoNodeFile)
{
    const struct
    {
        const char* what;
        platform::OpenMode failing;
    } cases[] = {{"the known-hosts file", platform::OpenMode::CreatePrivate},
                 {"the node file", platform::OpenMode::CreateExclusive}};
    for (const auto& c : cases) {
        files.before(testsupport::Call::Open, [&](const testsupport::CallSeen& call) {
            if (call.mode == c.failing)
                throw platform::Failure(platform::FailureKind::Io, "disk full");
        });
        EXPECT_THROW(engine_link::saveMachine(data, Good, {Key}, "", NodeWrite::Add), platform::Failure)
            << c.what;
        EXPECT_EQ(namesInNodes(), std::vector<std::string>{"node-a"}) << c.what;
    }
}

TEST_F(MachineSetupTest, NodeFilesAreReadAndRemoved)
{
    // node-a reads as nullopt, while a name with no file at all throws NotFound rather than
    // returning nullopt.
    EXPECT_EQ(engine_link::readMachineNode(data, "node-a"), std::nullopt) << "a folder node";
    try {
        engine_link::readMachineNode(data, "node-x");
        FAIL() << "read a node file that is not there";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::NotFound);
    }

    engine_link::removeNodeFile(data, "node-a");
    EXPECT_EQ(namesInNodes(), std::vector<std::string>{});
    // Removing the same node a second time throws, since its file is already gone.
    EXPECT_THROW(engine_link::removeNodeFile(data, "node-a"), platform::Failure);
}

// With no OLMK Cluster Nodes entry, the check gives the one problem naming that entry. Saving
// throws before any host key is written.
TEST_F(MachineSetupTest, WithoutAClusterNodesDirectoryNothingIsWritten)
{
    write("FileLoc", "Temporary path=C:\\Prog\r\n");
    const std::vector<std::string> problems = engine_link::machineFormProblems(data, Good, NodeWrite::Add);
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems.front().find("OLMK Cluster Nodes"), std::string::npos) << problems.front();
    EXPECT_THROW(engine_link::saveMachine(data, Good, {Key}, "", NodeWrite::Add), platform::Failure);
    EXPECT_FALSE(fs::exists(knownHostsHostPath()));
}

} // namespace

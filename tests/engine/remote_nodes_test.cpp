#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_config.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/node_path.h"
#include "engine/remote_actions.h"
#include "engine/request_failure.h"
#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using engine::RemoteFailure;

constexpr const char* MachineB = "Transport=sftp\r\nHost=machine-b\r\nUser=mox\r\n"
                                 "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/b/c\r\n";

using testsupport::namesIn;

// Beside the local node local-pc and the folder node node-a: node-b on machine-b (drive C: in
// /srv/b/c) and node-c on machine-c (drive C: in /srv/c/c), played by folders of the prefix.
class RemoteNodesTest : public EngineTest
{
  public:
    RemoteNodesTest()
    {
        m_remoteLink.addMachine("machine-b", hostC("machine-b"));
        m_remoteLink.addMachine("machine-c", hostC("machine-c"));
        write("mox/nodes/node-b", MachineB);
        write("mox/nodes/node-c", "Transport=sftp\r\nHost=machine-c\r\nUser=mox\r\n"
                                  "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/c/c/\r\n");
        fs::create_directories(onB(""));
        fs::create_directories(onC(""));
    }

    std::string onB(const std::string& relative) const { return hostC("machine-b/srv/b/c/" + relative); }
    std::string onC(const std::string& relative) const { return hostC("machine-c/srv/c/c/" + relative); }
    // As the engine names it to the link.
    std::string staging() const { return m_drives.toHost("C:\\mox\\mox-engine.staging"); }

    // Sends one request and gives the message it was answered with ("" for none).
    std::string answer(const testsupport::Entries& entries)
    {
        write("mox/ret", "");
        testsupport::Entries all{{"ReturnFile", "C:\\mox\\ret"}};
        all.insert(all.end(), entries.begin(), entries.end());
        request("1", all);
        pass();
        return returnedValue("MSGBOX_Text");
    }
    std::string copy(const std::string& fromNode, const std::string& fromPath, const std::string& toNode,
                     const std::string& toPath, bool overwrite = false)
    {
        testsupport::Entries entries{
            {"FromName", fromNode}, {"FromPath", fromPath}, {"ToName", toNode}, {"ToPath", toPath}};
        if (overwrite)
            entries.emplace_back("Overwrite", "Yes");
        entries.emplace_back("moxAction", "Copy");
        return answer(entries);
    }
    // Nothing of a transfer is left: no hidden partial beside the targets, nothing staged, nothing
    // in the partials record.
    void expectNoTemporaryFiles(const std::vector<std::string>& directories)
    {
        for (const std::string& directory : directories) {
            for (const std::string& name : namesIn(directory))
                EXPECT_EQ(name.find(".mox-part"), std::string::npos) << directory << ": " << name;
        }
        EXPECT_EQ(namesIn(staging()), std::vector<std::string>{});
        EXPECT_EQ(exists("mox/mox-engine.partials") ? read("mox/mox-engine.partials") : "", "");
    }
};

TEST(NodeFileTest, MachinesAreReadFromNodeFilesAndUnsafeOnesRefused)
{
    const struct
    {
        const char* what;
        std::vector<std::string> lines;
        std::optional<engine::RemoteMachine> machine; // for a good file
        std::string refusal;                          // for a bad one: a piece of the message
    } cases[] = {
        {"every key",
         {"Transport=sftp", "Host=files.example.org", "Port=2222", "User=mox", "Key File=/home/mox/id",
          "Known Hosts File=/home/mox/known", "Transfers At Once=5", "Drive C=/srv/c"},
         engine::RemoteMachine{"node-x", "files.example.org", 2222, "mox", "/home/mox/id", "/home/mox/known",
                               5},
         ""},
        {"keys in any case and blanks, port and transfers by default, the agent for the key",
         {"  transport = SFTP ", "HOST=h", "user =u", "known hosts file=/k"},
         engine::RemoteMachine{"node-x", "h", 22, "u", "", "/k", 2},
         ""},
        {"transfers at once as few and as many as may be",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", " TRANSFERS AT ONCE = 1 "},
         engine::RemoteMachine{"node-x", "h", 22, "u", "", "/k", 1},
         ""},
        {"transfers at once, the most",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=32"},
         engine::RemoteMachine{"node-x", "h", 22, "u", "", "/k", 32},
         ""},
        {"a folder node", {"Drive C=/srv/c", "Notes=kept by hand"}, std::nullopt, ""},
        {"unknown transport",
         {"Transport=ftp", "Host=h", "User=u", "Known Hosts File=/k"},
         {},
         "Transport ftp"},
        {"no host", {"Transport=sftp", "User=u", "Known Hosts File=/k"}, {}, "no Host"},
        {"no user", {"Transport=sftp", "Host=h", "Known Hosts File=/k"}, {}, "no User"},
        {"no known hosts", {"Transport=sftp", "Host=h", "User=u"}, {}, "no Known Hosts File"},
        {"relative known hosts",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=k"},
         {},
         "absolute"},
        {"relative key",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Key File=id"},
         {},
         "absolute"},
        {"port zero",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Port=0"},
         {},
         "bad Port 0"},
        {"port too high",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Port=65536"},
         {},
         "bad Port"},
        {"port not a number",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Port=22x"},
         {},
         "bad Port"},
        {"no transfers at once",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=0"},
         {},
         "gives the bad Transfers At Once 0 (a number from 1 to 32)"},
        {"too many transfers at once",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=33"},
         {},
         "gives the bad Transfers At Once 33"},
        {"transfers at once not a whole number",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=2.5"},
         {},
         "gives the bad Transfers At Once 2.5"},
        {"transfers at once in words",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=four"},
         {},
         "gives the bad Transfers At Once four"},
        {"transfers at once below nothing",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Transfers At Once=-1"},
         {},
         "gives the bad Transfers At Once -1"},
        {"host taken for an option",
         {"Transport=sftp", "Host=-oProxyCommand=x", "User=u", "Known Hosts File=/k"},
         {},
         "no host name"},
        {"user with a blank",
         {"Transport=sftp", "Host=h", "User=a b", "Known Hosts File=/k"},
         {},
         "no user name"},
        {"machine without transport", {"Host=h", "User=u", "Drive C=/srv/c"}, {}, "no Transport"},
        {"password",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Password=hunter2"},
         {},
         "password"},
        {"pass",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "pass=hunter2"},
         {},
         "password"},
        {"passphrase",
         {"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k", "Key Passphrase=hunter2"},
         {},
         "password"},
        {"password in a folder node", {"Drive C=/srv/c", "PASSWORD = hunter2"}, {}, "password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refusal.empty()) {
            const auto machine = engine::remoteMachineOf("node-x", c.lines);
            ASSERT_EQ(machine.has_value(), c.machine.has_value());
            if (!machine)
                continue;
            EXPECT_EQ(machine->node, c.machine->node);
            EXPECT_EQ(machine->host, c.machine->host);
            EXPECT_EQ(machine->port, c.machine->port);
            EXPECT_EQ(machine->user, c.machine->user);
            EXPECT_EQ(machine->keyFile, c.machine->keyFile);
            EXPECT_EQ(machine->knownHostsFile, c.machine->knownHostsFile);
            EXPECT_EQ(machine->transfersAtOnce, c.machine->transfersAtOnce);
            continue;
        }
        try {
            engine::remoteMachineOf("node-x", c.lines);
            ADD_FAILURE() << "accepted";
        } catch (const engine::RequestFailure& failure) {
            const std::string text = failure.what();
            EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
            EXPECT_NE(text.find("node-x"), std::string::npos) << "names the node: " << text;
            EXPECT_EQ(text.find("hunter2"), std::string::npos) << "never repeats a secret: " << text;
        }
    }
}

// A typo in a machine's node file ("keyfile" for "Key File") would otherwise be passed over, and the
// node signed in some other way than its file says.
TEST(NodeFileTest, AKeyAMachinesNodeFileDoesNotKnowIsRefused)
{
    const std::vector<std::string> machine{"Transport=sftp", "Host=h", "User=u", "Known Hosts File=/k"};
    for (const std::string key : {"keyfile", "Key-File", "KnownHostsFile", "Hostname", "DriveC", "Drive 1",
                                  "Drive CD", "Notes", ""}) {
        SCOPED_TRACE(key);
        std::vector<std::string> lines = machine;
        lines.push_back(key + "=/home/mox/id");
        try {
            engine::remoteMachineOf("node-x", lines);
            ADD_FAILURE() << "accepted";
        } catch (const engine::RequestFailure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "the node file of node-x gives the unknown key \"" + key +
                          "\" (a machine's node file knows Transport, Host, Port, User, Key File, Known "
                          "Hosts File, Transfers At Once and Drive with a letter)");
        }
    }
    // Every key it knows, in any case and with blanks, and lines without "=", which hold no key.
    const auto known = engine::remoteMachineOf(
        "node-x", {" TRANSPORT = sftp", "host=h", "PORT=2222", "user = u", "key file=/id",
                   "KNOWN HOSTS FILE=/k", "drive c=/srv/c", "Drive z=/srv/z", "a line without a key"});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->keyFile, "/id");
    // A folder node's file may carry notes of its own.
    EXPECT_FALSE(engine::remoteMachineOf("node-x", {"Drive C=/srv/c", "Notes=kept by hand"}));
}

TEST(RemotePathTest, PathsStayBeneathTheDrivesDirectory)
{
    const struct
    {
        std::string directory;
        std::string path;
        std::string remote; // empty: refused
    } cases[] = {
        {"/srv/c", "C:\\a\\b.txt", "/srv/c/a/b.txt"},
        {"/srv/c/", "C:", "/srv/c"},
        {"/srv/c//", "C:\\a", "/srv/c/a"},
        {"/", "C:\\a", "/a"},
        {"/srv/c", "C:\\a/b\\c", "/srv/c/a/b/c"}, // "/" separates, as "\" does
        {"/srv/c", "C:\\a\\..\\..\\etc", ""},
        {"/srv/c", std::string("C:\\a\0b", 6), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const basics::WindowsPath path(c.path);
        if (c.remote.empty()) {
            bool refused = false;
            try {
                const std::string remote = engine::remotePathOf(c.directory, path).text();
                refused = remote.rfind(c.directory + "/", 0) == 0 &&
                          remote.find("/../") == std::string::npos && remote.find('\0') == std::string::npos;
                ADD_FAILURE() << "gave " << remote;
            } catch (const engine::RequestFailure&) {
                refused = true;
            }
            EXPECT_TRUE(refused);
        } else {
            EXPECT_EQ(engine::remotePathOf(c.directory, path).text(), c.remote);
        }
    }
}

TEST_F(RemoteNodesTest, RemoteListingsTakeTheFormOfLocalOnes)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows holds no names with control characters or bytes that are no UTF-8";
    // The same entries on a folder node and on a remote one.
    for (const std::string& root : {nodeA("d/"), onB("d/")}) {
        writeHost(root + "b.txt", "bb");
        writeHost(root + "A.txt", "a");
        writeHost(root + "sub/.keep", "");
        writeHost(root + "Zed/.keep", "");
        writeHost(root + ".hidden", "h");
        writeHost(root + "bad\x01name.txt", "x");
        for (const char* name : {"b.txt", "A.txt", "sub", "Zed"})
            setModified(root + name, 1600000000);
    }
    const auto listed = [&](const std::string& node) {
        EXPECT_EQ(answer({{"ToName", node}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}}), "");
        auto entries = returned();
        for (auto& [key, value] : entries) {
            if (value == node)
                value = "<node>";
        }
        return entries;
    };
    const auto local = listed("node-a");
    const auto remote = listed("node-b");
    EXPECT_EQ(remote, local);
    EXPECT_GT(remote.size(), 8u);
    EXPECT_NE(log().find("listing of C:\\d on node-b left out 1 entry"), std::string::npos) << log();

    EXPECT_NE(answer({{"ToName", "node-b"}, {"ToPath", "C:\\none"}, {"moxAction", "Call_Directory"}})
                  .find("the directory C:\\none on node-b does not exist"),
              std::string::npos);
}

TEST_F(RemoteNodesTest, CopiesRunBetweenEveryKindOfNode)
{
    const struct
    {
        const char* fromNode;
        std::string fromFile; // host path
        const char* toNode;
        std::string toDirectory; // host path
    } cases[] = {
        {"local-pc", hostC("work/"), "node-b", onB("in/")}, {"node-a", nodeA("work/"), "node-b", onB("in/")},
        {"node-b", onB("work/"), "local-pc", hostC("in/")}, {"node-b", onB("work/"), "node-a", nodeA("in/")},
        {"node-b", onB("work/"), "node-c", onC("in/")},     {"node-b", onB("work/"), "node-b", onB("in/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fromNode) + " -> " + c.toNode);
        writeHost(c.fromFile + "report.txt", "bytes of the report");
        setModified(c.fromFile + "report.txt", 1600000000);
        fs::create_directories(c.toDirectory);
        fs::remove(c.toDirectory + "report.txt");

        EXPECT_EQ(copy(c.fromNode, "C:\\work\\report.txt", c.toNode, "C:\\in\\report.txt"), "");
        EXPECT_EQ(readHost(c.toDirectory + "report.txt"), "bytes of the report");
        EXPECT_EQ(modifiedOf(c.toDirectory + "report.txt"), 1600000000);
        EXPECT_EQ(readHost(c.fromFile + "report.txt"), "bytes of the report");
        EXPECT_FALSE(requestWaits("1"));
        expectNoTemporaryFiles({c.toDirectory});
    }
}

// Node files are written by hand in any editor: LF, CR LF and CR all end their lines, on both kinds
// of node.
TEST_F(RemoteNodesTest, NodeFilesAreReadWhateverTheirLineEnds)
{
    writeHost(nodeA("a.txt"), "a");
    writeHost(onB("b.txt"), "b");
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
        write("mox/nodes/node-a", "Notes=kept by hand" + end + "Drive C=" + hostC("cluster/node-a/c") + end);
        write("mox/nodes/node-b", "Transport=sftp" + end + "Host=machine-b" + end + "User=mox" + end +
                                      "Known Hosts File=/home/mox/known_hosts" + end + "Drive C=/srv/b/c");
        EXPECT_EQ(answer({{"ToName", "node-a"}, {"ToPath", "C:\\"}, {"moxAction", "Call_Directory"}}), "");
        EXPECT_NE(read("mox/ret").find("=a.txt\r\n"), std::string::npos) << read("mox/ret");
        EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\"}, {"moxAction", "Call_Directory"}}), "");
        EXPECT_NE(read("mox/ret").find("=b.txt\r\n"), std::string::npos) << read("mox/ret");
    }
}

// The transport is handed paths on the machines beneath the node's drive, and on this host only
// in the engine's staging directory, never in a node's folder.
TEST_F(RemoteNodesTest, TheLinkSeesOnlyTheDrivesDirectoryAndTheStaging)
{
    writeHost(nodeA("a.txt"), "a");
    writeHost(onB("b.txt"), "b");
    copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt");
    copy("node-b", "C:\\b.txt", "node-a", "C:\\b.txt");
    copy("node-b", "C:\\b.txt", "node-c", "C:\\b.txt");
    answer({{"ToName", "node-b"}, {"ToPath", "C:\\x/..\\..\\y"}, {"moxAction", "Delete"}});
    answer({{"ToName", "node-b"}, {"ToPath", "C:\\sub/b.txt"}, {"moxAction", "Delete"}});
    ASSERT_FALSE(m_remoteLink.calls().empty());
    for (const auto& call : m_remoteLink.calls()) {
        for (const std::string& path : call.paths) {
            const bool beneath = path.starts_with("machine-b:/srv/b/c") ||
                                 path.starts_with("machine-c:/srv/c/c") || path.starts_with(staging() + "/");
            EXPECT_TRUE(beneath) << call.name << " " << path;
            EXPECT_EQ(path.find(".."), std::string::npos) << path;
        }
    }
    EXPECT_TRUE(existsHost(onB("b.txt")));
}

TEST_F(RemoteNodesTest, RenameDeleteAndCompareOnARemoteNode)
{
    writeHost(onB("d/a.txt"), "aaa");
    setModified(onB("d/a.txt"), 1600000000);
    EXPECT_EQ(answer({{"ToName", "node-b"},
                      {"FromPath", "C:\\d\\a.txt"},
                      {"ToPath", "C:\\d\\b.txt"},
                      {"moxAction", "Rename"}}),
              "");
    EXPECT_EQ(namesIn(onB("d")), std::vector<std::string>{"b.txt"});

    writeHost(nodeA("a.txt"), "aaa");
    setModified(nodeA("a.txt"), 1600000060);
    const std::string compared = answer({{"FromName", "node-a"},
                                         {"FromPath", "C:\\a.txt"},
                                         {"ToName", "node-b"},
                                         {"ToPath", "C:\\d\\b.txt"},
                                         {"moxAction", "Compare"}});
    EXPECT_EQ(
        compared.rfind("Compared C:\\a.txt on node-a with C:\\d\\b.txt on node-b: sizes 3 and 3 bytes (the "
                       "same); modified ",
                       0),
        0u)
        << compared;
    EXPECT_NE(compared.find("(the first is newer)"), std::string::npos) << compared;
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "64");

    EXPECT_NE(answer({{"ToName", "node-b"}, {"ToPath", "C:\\"}, {"moxAction", "Delete"}})
                  .find("is the drive's own folder"),
              std::string::npos);
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\d\\b.txt"}, {"moxAction", "Delete"}}), "");
    EXPECT_EQ(namesIn(onB("d")), std::vector<std::string>{});
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\d\\b.txt"}, {"moxAction", "Delete"}}),
              "Delete of C:\\d\\b.txt on node-b failed: the file C:\\d\\b.txt on node-b does not exist");
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Delete"}}), "");
    EXPECT_FALSE(existsHost(onB("d")));
}

TEST_F(RemoteNodesTest, NothingIsReplacedWithoutOverwrite)
{
    writeHost(nodeA("new.txt"), "new");
    writeHost(onB("new.txt"), "new on b");
    writeHost(onB("old.txt"), "old");
    writeHost(onC("old.txt"), "old");
    writeHost(nodeA("old.txt"), "old");
    const struct
    {
        const char* what;
        testsupport::Entries entries;
        std::string target;
    } cases[] = {
        {"upload",
         {{"FromName", "node-a"},
          {"FromPath", "C:\\new.txt"},
          {"ToName", "node-b"},
          {"ToPath", "C:\\old.txt"},
          {"moxAction", "Copy"}},
         onB("old.txt")},
        {"download",
         {{"FromName", "node-b"},
          {"FromPath", "C:\\new.txt"},
          {"ToName", "node-a"},
          {"ToPath", "C:\\old.txt"},
          {"moxAction", "Copy"}},
         nodeA("old.txt")},
        {"remote to remote",
         {{"FromName", "node-b"},
          {"FromPath", "C:\\new.txt"},
          {"ToName", "node-c"},
          {"ToPath", "C:\\old.txt"},
          {"moxAction", "Copy"}},
         onC("old.txt")},
        {"rename",
         {{"ToName", "node-b"},
          {"FromPath", "C:\\new.txt"},
          {"ToPath", "C:\\old.txt"},
          {"moxAction", "Rename"}},
         onB("old.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = answer(c.entries);
        EXPECT_NE(text.find("exists; nothing was changed"), std::string::npos) << text;
        EXPECT_EQ(readHost(c.target), "old");
        expectNoTemporaryFiles({onB(""), onC(""), nodeA("")});
    }
    // With "Overwrite" the copy replaces the target.
    EXPECT_EQ(answer({{"FromName", "node-a"},
                      {"FromPath", "C:\\new.txt"},
                      {"ToName", "node-b"},
                      {"ToPath", "C:\\old.txt"},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}}),
              "");
    EXPECT_EQ(readHost(onB("old.txt")), "new");
}

// A file made at the target while the copy ran stays as it is: the check before the final move
// finds it.
TEST_F(RemoteNodesTest, ATargetMadeDuringTheTransferIsKept)
{
    writeHost(nodeA("a.txt"), "the upload");
    m_remoteLink.afterBlock = [&](const std::string&) {
        if (!existsHost(onB("a.txt")))
            writeHost(onB("a.txt"), "made meanwhile");
    };
    const std::string text = copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt");
    EXPECT_EQ(text,
              "Copy of C:\\a.txt on node-a to C:\\a.txt on node-b failed: the target C:\\a.txt on node-b "
              "exists; nothing was changed");
    EXPECT_EQ(readHost(onB("a.txt")), "made meanwhile");
    expectNoTemporaryFiles({onB("")});
}

// An upload copied into staging (where the system refuses the link): a source that changes meanwhile
// fails it there, before anything reaches the machine.
TEST_F(RemoteNodesTest, AnUploadWhoseSourceChangesWhileStagedSendsNothing)
{
    m_faultyFiles.refuseLinks(true);
    m_faultyFiles.refuseClones(true);
    writeHost(nodeA("a.txt"), "the upload");
    writeHost(onB("a.txt"), "the machine's file");
    // Grown as its first block is read: the copy reads no further than the length it opened.
    m_faultyFiles.before(testsupport::Call::TreeRead, [&](const testsupport::CallSeen& call) {
        if (call.nthOnFile == 1)
            writeHost(nodeA("a.txt"), "the upload, and more written meanwhile");
    });
    const std::string text = copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt", true);
    m_faultyFiles.clear(testsupport::Call::TreeRead);
    m_faultyFiles.refuseLinks(false);
    m_faultyFiles.refuseClones(false);
    EXPECT_EQ(text, "Copy of C:\\a.txt on node-a to C:\\a.txt on node-b failed: the file C:\\a.txt on "
                    "node-a changed while it was copied; nothing was changed");
    EXPECT_EQ(readHost(onB("a.txt")), "the machine's file");
    for (const auto& call : m_remoteLink.calls())
        EXPECT_NE(call.name, "copy");
    expectNoTemporaryFiles({onB("")});
}

TEST_F(RemoteNodesTest, AFailedOrStoppedTransferLeavesNoTemporaryFile)
{
    writeHost(nodeA("a.txt"), "bytes of a file of some length");
    writeHost(onB("b.txt"), "bytes of a file of some length");
    writeHost(onB("kept.txt"), "kept");
    const struct
    {
        const char* what;
        std::string fromNode, fromPath, toNode, toPath, target;
    } transfers[] = {
        {"upload", "node-a", "C:\\a.txt", "node-b", "C:\\kept.txt", onB("kept.txt")},
        {"download", "node-b", "C:\\b.txt", "node-a", "C:\\a.txt", nodeA("a.txt")},
        {"remote to remote", "node-b", "C:\\b.txt", "node-c", "C:\\c.txt", onC("c.txt")},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.what);
        const std::string before = existsHost(t.target) ? readHost(t.target) : "(none)";

        m_remoteLink.afterBlock = [](const std::string&) {
            throw RemoteFailure(RemoteFailure::Kind::Other, "connection lost");
        };
        const std::string text = copy(t.fromNode, t.fromPath, t.toNode, t.toPath, true);
        EXPECT_NE(text.find("connection lost"), std::string::npos) << text;
        EXPECT_EQ(existsHost(t.target) ? readHost(t.target) : "(none)", before);
        EXPECT_FALSE(requestWaits("1"));
        expectNoTemporaryFiles({onB(""), onC(""), nodeA("")});

        // Stopped half way: the request stays waiting, unanswered, for the next start.
        bool stop = false;
        m_remoteLink.afterBlock = [&](const std::string&) { stop = true; };
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", t.fromNode},
                      {"FromPath", t.fromPath},
                      {"ToName", t.toNode},
                      {"ToPath", t.toPath},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
        engine().pass([&] { return stop; });
        EXPECT_TRUE(requestWaits("1"));
        EXPECT_EQ(returnedValue("MSGBOX_Text"), "");
        EXPECT_EQ(existsHost(t.target) ? readHost(t.target) : "(none)", before);
        expectNoTemporaryFiles({onB(""), onC(""), nodeA("")});
        m_remoteLink.afterBlock = nullptr;
        fs::remove(hostC("mox/in/1"));
    }
}

// Every transfer through the link is bounded: one whose source moves no byte for the cluster's No
// Progress Seconds (60 by default) fails naming the node, one that moves more bytes than its source had
// when it was looked at (an entry without end, a file still growing) fails naming the file; either is
// answered, nothing is left behind and the target stays. A slow transfer that keeps moving ends well.
TEST_F(RemoteNodesTest, ATransferThatStallsOrOutgrowsItsSourceFailsInWords)
{
    const std::string bytes = "bytes of a file of some length";
    writeHost(nodeA("kept.txt"), "kept");
    writeHost(onC("kept.txt"), "kept");
    const struct
    {
        const char* what;
        std::string fromNode, fromPath, toNode, toPath, source, target;
        double secondsPerBlock; // the fake clock moves on by this after each block
        bool grows;             // the source grows by two blocks after each block sent
        std::string message;    // "" for a transfer that ends well
    } transfers[] = {
        {"download stalls", "node-b", "C:\\b.txt", "node-a", "C:\\kept.txt", onB("b.txt"), nodeA("kept.txt"),
         61, false,
         "node node-b (mox@machine-b:22) moved no byte of C:\\b.txt on node-b for 60 seconds; the transfer "
         "was stopped and nothing was changed"},
        {"upload stalls", "node-a", "C:\\a.txt", "node-c", "C:\\kept.txt", nodeA("a.txt"), onC("kept.txt"),
         61, false, "node node-c (mox@machine-c:22) moved no byte of C:\\a.txt on node-a for 60 seconds"},
        {"remote copy stalls", "node-b", "C:\\b.txt", "node-c", "C:\\kept.txt", onB("b.txt"), onC("kept.txt"),
         61, false, "node node-b (mox@machine-b:22) moved no byte of C:\\b.txt on node-b for 60 seconds"},
        {"download of a growing file", "node-b", "C:\\b.txt", "node-a", "C:\\kept.txt", onB("b.txt"),
         nodeA("kept.txt"), 0, true,
         "the file C:\\b.txt on node-b grew past the 30 bytes it had when the transfer began; the "
         "transfer was stopped and nothing was changed"},
        // Staged as a link to the node's file where the host can, so that what it gains reaches the
        // transfer; staged as a copy elsewhere, which has the file as it was looked at.
        {"upload of a growing file", "node-a", "C:\\a.txt", "node-c", "C:\\kept.txt", nodeA("a.txt"),
         onC("kept.txt"), 0, true,
         testsupport::windowsHost ? "" : "the file C:\\a.txt on node-a grew past the 30 bytes"},
        {"remote copy of a growing file", "node-b", "C:\\b.txt", "node-c", "C:\\kept.txt", onB("b.txt"),
         onC("kept.txt"), 0, true, "the file C:\\b.txt on node-b grew past the 30 bytes"},
        {"slow download", "node-b", "C:\\b.txt", "node-a", "C:\\kept.txt", onB("b.txt"), nodeA("kept.txt"),
         59, false, ""},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.what);
        writeHost(onB("b.txt"), bytes);
        writeHost(nodeA("a.txt"), bytes);
        writeHost(t.target, "kept");
        m_remoteLink.afterBlock = [&](const std::string&) {
            m_clock.advance(t.secondsPerBlock);
            if (t.grows)
                std::ofstream(t.source, std::ios::binary | std::ios::app) << "eight by";
        };
        const std::string text = copy(t.fromNode, t.fromPath, t.toNode, t.toPath, true);
        m_remoteLink.afterBlock = nullptr;
        EXPECT_FALSE(requestWaits("1")) << "the request was left to hang again";
        if (t.message.empty()) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(readHost(t.target), bytes);
        } else {
            EXPECT_NE(text.find(t.message), std::string::npos) << text;
            EXPECT_EQ(readHost(t.target), "kept");
        }
        expectNoTemporaryFiles({onB(""), onC(""), nodeA("")});
    }
}

// A folder's transfer has the same bounds: a machine that moves no byte for the limit ends the job in
// words naming the node, and nothing of it is left on either side.
TEST_F(RemoteNodesTest, AFolderTransferThatStallsFailsInWords)
{
    const struct
    {
        const char* what;
        std::string fromNode, fromPath, toNode, toPath, target;
        std::string node; // the node the message names
    } transfers[] = {
        {"folder download stalls", "node-b", "C:\\dir", "node-a", "C:\\dir", nodeA("dir"), "node node-b"},
        {"folder upload stalls", "node-a", "C:\\dir", "node-c", "C:\\dir", onC("dir"), "node node-c"},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.what);
        for (const std::string& root : {onB("dir"), nodeA("dir")}) {
            writeHost(root + "/one.txt", "bytes of a file of some length");
            writeHost(root + "/sub/two.txt", "more bytes of another file");
        }
        fs::remove_all(t.target);
        m_remoteLink.afterBlock = [&](const std::string&) { m_clock.advance(61); };
        const std::string text = copy(t.fromNode, t.fromPath, t.toNode, t.toPath);
        m_remoteLink.afterBlock = nullptr;

        EXPECT_FALSE(requestWaits("1"));
        EXPECT_NE(text.find(t.node + " (mox@"), std::string::npos) << text;
        EXPECT_NE(text.find("moved no byte of the files"), std::string::npos) << text;
        EXPECT_NE(text.find("for 60 seconds"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(t.target));
        expectNoTemporaryFiles({onB(""), onC(""), nodeA("")});
    }
}

// An upload is staged as a further name of the node's file where the system allows, else as a clone
// where the file system makes them (no byte of the file read), else as a copy; either way the node's
// file stays as it was, and the staged name is gone once the upload ends, sent or failed. Windows
// stages by copy only.
TEST_F(RemoteNodesTest, AnUploadIsStagedByALinkToItsFileOrElseByACloneOrACopy)
{
    const struct
    {
        const char* what;
        bool linksRefused;
        bool clonesRefused;
        bool transferFails;
    } cases[] = {
        {"linked", false, false, false},
        {"linked, the transfer failing", false, false, true},
        {"cloned where the host clones: the system refuses the link", true, false, false},
        {"cloned where the host clones, the transfer failing", true, false, true},
        {"copied: the system refuses the link and the clone", true, true, false},
        {"copied, the transfer failing", true, true, true},
    };
    const bool hostClones = testsupport::reflinksAvailable(nodeA(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHost(nodeA("a.txt"), "bytes of the upload");
        setModified(nodeA("a.txt"), 1600000000);
        fs::remove(onB("a.txt"));
        m_faultyFiles.refuseLinks(c.linksRefused);
        m_faultyFiles.refuseClones(c.clonesRefused);
        m_faultyFiles.resetCounts();
        std::uintmax_t namesWhileSent = 0;
        m_remoteLink.afterBlock = [&](const std::string&) {
            namesWhileSent = fs::hard_link_count(nodeA("a.txt"));
            if (c.transferFails)
                throw RemoteFailure(RemoteFailure::Kind::Other, "connection lost");
        };

        const std::string text = copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt");
        m_remoteLink.afterBlock = nullptr;
        m_faultyFiles.refuseLinks(false);
        m_faultyFiles.refuseClones(false);

        const bool linked = !c.linksRefused && !testsupport::windowsHost;
        const bool cloned = c.linksRefused && !c.clonesRefused && hostClones;
        EXPECT_EQ(namesWhileSent, linked ? 2u : 1u);
        EXPECT_EQ(m_faultyFiles.count(testsupport::Call::TreeRead) > 0, !linked && !cloned)
            << "the file's bytes read to stage it";
        EXPECT_EQ(fs::hard_link_count(nodeA("a.txt")), 1u);
        EXPECT_EQ(readHost(nodeA("a.txt")), "bytes of the upload");
        EXPECT_EQ(modifiedOf(nodeA("a.txt")), 1600000000);
        if (c.transferFails) {
            EXPECT_NE(text.find("connection lost"), std::string::npos) << text;
            EXPECT_FALSE(existsHost(onB("a.txt")));
        } else {
            EXPECT_EQ(text, "");
            EXPECT_EQ(readHost(onB("a.txt")), "bytes of the upload");
            EXPECT_EQ(modifiedOf(onB("a.txt")), 1600000000);
        }
        expectNoTemporaryFiles({onB(""), nodeA("")});
    }
}

// An upload's progress is one figure over the whole transfer that never goes back: staged by a copy,
// the copy's bytes and then the send's count against twice the file's length; staged as a further name
// of the file or a clone, the send is the whole of it. Every report is seen here, below the engine's
// throttled states, with the link's own figure as the transport may tell it: no total before the file
// is under way, bytes counted again after a retry.
TEST_F(RemoteNodesTest, AnUploadsProgressIsOneFigureThatNeverGoesBack)
{
    const std::string bytes(40, 'u');
    const struct
    {
        const char* what;
        bool linksRefused;
        bool clonesRefused;
        bool linkRetries;
    } cases[] = {
        {"staged by a copy", true, true, false},
        {"staged by a copy, the link telling no total at first and counting again", true, true, true},
        {"staged as a further name of the file", false, false, false},
        {"staged as a clone where the host clones, else by a copy", true, false, false},
    };
    const bool hostClones = testsupport::reflinksAvailable(nodeA(""));
    const engine::EngineConfig config = engine::readEngineConfig(m_data);
    engine::NodeMap nodes(m_data, config);
    engine::StagingArea staging(m_data.services(), config.stagingPath());
    engine::FileActions nodeCopies;
    engine::RemoteActions actions(m_remoteLink, staging, nodeCopies, nullptr, m_clock,
                                  std::chrono::seconds(60));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHost(nodeA("a.bin"), bytes);
        fs::remove(onB("a.bin"));
        m_faultyFiles.refuseLinks(c.linksRefused);
        m_faultyFiles.refuseClones(c.clonesRefused);
        if (c.linkRetries)
            m_remoteLink.amendProgress = [&](engine::TransferProgress sent) {
                if (sent.bytesDone <= m_remoteLink.blockSize)
                    sent.bytesTotal = 0;
                if (sent.bytesDone == 3 * m_remoteLink.blockSize)
                    sent.bytesDone = m_remoteLink.blockSize;
                return sent;
            };
        std::vector<engine::TransferProgress> reports;
        engine::WorkHooks hooks;
        hooks.progress = [&](const engine::TransferProgress& progress) { reports.push_back(progress); };
        actions.setHooks(hooks);

        actions.upload(nodes.locate(nodes.find("node-a"), engine::parseNodePath("C:\\a.bin")),
                       nodes.locateRemote(nodes.find("node-b"), engine::parseNodePath("C:\\a.bin")),
                       engine::Replace::Never);
        m_faultyFiles.refuseLinks(false);
        m_faultyFiles.refuseClones(false);
        m_remoteLink.amendProgress = nullptr;

        EXPECT_EQ(readHost(onB("a.bin")), bytes);
        const bool copied = testsupport::windowsHost || (c.linksRefused && (c.clonesRefused || !hostClones));
        const std::uint64_t total = (copied ? 2 : 1) * bytes.size();
        ASSERT_FALSE(reports.empty());
        std::uint64_t before = 0;
        for (const engine::TransferProgress& report : reports) {
            EXPECT_EQ(report.bytesTotal, total);
            EXPECT_GE(report.bytesDone, before);
            before = report.bytesDone;
        }
        EXPECT_EQ(reports.back().bytesDone, total);
        expectNoTemporaryFiles({onB("")});
    }
}

// The node's owner swaps the file for a link to a file beyond the node while the upload is on its
// way: before it is opened the upload is refused, after it the file opened is sent, never the one
// beyond.
TEST_F(RemoteNodesTest, AnUploadSwappedForAnOutsideLinkSendsNothingFromOutside)
{
    using testsupport::Call;
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("outside/victim.txt", "victim");
    const struct
    {
        Call swappedBefore;
        std::string answer;
        const char* sent; // nullptr: nothing
    } cases[] = {
        {Call::TreeOpenToRead,
         "Copy of C:\\a.txt on node-a to C:\\a.txt on node-b failed: the path C:\\a.txt on node-a leads "
         "outside the node's drive through a symbolic link",
         nullptr},
        {Call::TreeLinkOpened, "", "the upload"},
    };
    for (const auto& c : cases) {
        testsupport::removeLink(nodeA("a.txt"));
        fs::remove(nodeA("a.txt"));
        fs::remove(nodeA("away.txt"));
        fs::remove(onB("a.txt"));
        writeHost(nodeA("a.txt"), "the upload");
        bool swapped = false;
        m_faultyFiles.before(c.swappedBefore, [&](const testsupport::CallSeen&) {
            if (swapped)
                return;
            swapped = true;
            fs::rename(nodeA("a.txt"), nodeA("away.txt"));
            ASSERT_TRUE(testsupport::makeLink(hostC("outside/victim.txt"), nodeA("a.txt"), false));
        });
        const std::string text = copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt");
        m_faultyFiles.before(c.swappedBefore, nullptr);

        EXPECT_TRUE(swapped);
        EXPECT_EQ(text, c.answer);
        EXPECT_EQ(existsHost(onB("a.txt")) ? readHost(onB("a.txt")) : "(nothing)",
                  c.sent ? c.sent : "(nothing)");
        EXPECT_EQ(read("outside/victim.txt"), "victim");
        EXPECT_EQ(fs::hard_link_count(hostC("outside/victim.txt")), 1u);
        EXPECT_EQ(fs::hard_link_count(nodeA("away.txt")), 1u);
        expectNoTemporaryFiles({onB(""), nodeA("")});
    }
}

// A file written to between the upload's opening it and its link or clone into staging is not sent:
// the link is taken back and the copy of what was opened finds the file changed, the clone is found
// to differ from the file as opened; either fails in words. Where the host makes no clone, the copy
// after the refused clone finds the change.
TEST_F(RemoteNodesTest, AFileWrittenToWhileStagedIsNotSent)
{
    using testsupport::Call;
    const struct
    {
        const char* what;
        Call writtenBefore;
        bool linksRefused;
    } cases[] = {
        {"before its link", Call::TreeLinkOpened, false},
        {"before its clone", Call::TreeCloneFrom, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHost(nodeA("a.txt"), "the upload");
        setModified(nodeA("a.txt"), 1600000000);
        m_faultyFiles.refuseLinks(c.linksRefused);
        m_faultyFiles.before(c.writtenBefore, [&](const testsupport::CallSeen&) {
            std::ofstream(nodeA("a.txt"), std::ios::app) << " and more written since";
        });
        EXPECT_EQ(copy("node-a", "C:\\a.txt", "node-b", "C:\\a.txt"),
                  "Copy of C:\\a.txt on node-a to C:\\a.txt on node-b failed: the file C:\\a.txt on node-a "
                  "changed while it was copied; nothing was changed");
        m_faultyFiles.before(c.writtenBefore, nullptr);
        m_faultyFiles.refuseLinks(false);
        EXPECT_FALSE(existsHost(onB("a.txt")));
        EXPECT_EQ(readHost(nodeA("a.txt")), "the upload and more written since");
        EXPECT_EQ(fs::hard_link_count(nodeA("a.txt")), 1u);
        expectNoTemporaryFiles({onB(""), nodeA("")});
    }
}

TEST_F(RemoteNodesTest, PartialFilesOfAKilledEngineAreRemovedAtStart)
{
    writeHost(onB("d/.a.txt.mox-part"), "half");
    writeHost(onB("d/a.txt"), "the target as it was");
    writeHost(onC("d/.c.txt.mox-part"), "half");
    writeHost(staging() + "/transfer-1", "staged");
    write("mox/mox-engine.partials", "Node=node-b\r\nPartial=C:\\d\\.a.txt.mox-part\r\n"
                                     "Node=node-c\r\nPartial=C:\\d\\.c.txt.mox-part\r\n");
    // machine-c cannot be reached at this start: its partial is kept for the next.
    m_remoteLink.beforeCall = [](const testsupport::FakeRemoteLink::Call& call) {
        if (call.paths.front().starts_with("machine-c:"))
            throw RemoteFailure(RemoteFailure::Kind::Unreachable, "dial tcp: connection refused");
    };
    engine();
    EXPECT_EQ(namesIn(onB("d")), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(readHost(onB("d/a.txt")), "the target as it was");
    EXPECT_EQ(namesIn(staging()), std::vector<std::string>{});
    EXPECT_NE(log().find("removed the partial file C:\\d\\.a.txt.mox-part on node-b"), std::string::npos)
        << log();
    EXPECT_NE(log().find("left the partial file C:\\d\\.c.txt.mox-part on node-c for the next start: cannot "
                         "connect to node node-c"),
              std::string::npos)
        << log();

    m_remoteLink.beforeCall = nullptr;
    m_engine.reset();
    engine();
    EXPECT_EQ(namesIn(onC("d")), std::vector<std::string>{});
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

TEST_F(RemoteNodesTest, FailuresOfTheLinkNameTheNodeAndTheCause)
{
    writeHost(onB("a.txt"), "a");
    const struct
    {
        RemoteFailure::Kind kind;
        std::string message;
    } cases[] = {
        {RemoteFailure::Kind::HostKeyMismatch, "Listing of C:\\ on node-b failed: the key of the machine of "
                                               "node node-b (mox@machine-b:22) does not match "
                                               "the known-hosts file /home/mox/known_hosts"},
        {RemoteFailure::Kind::Unreachable,
         "Listing of C:\\ on node-b failed: cannot connect to node node-b (mox@machine-b:22)"},
        {RemoteFailure::Kind::AuthenticationRefused,
         "Listing of C:\\ on node-b failed: node node-b (mox@machine-b:22) refused the key offered by the "
         "SSH agent"},
    };
    for (const auto& c : cases) {
        m_remoteLink.beforeCall = [&](const testsupport::FakeRemoteLink::Call&) {
            throw RemoteFailure(c.kind, "raw transport text");
        };
        const std::string text =
            answer({{"ToName", "node-b"}, {"ToPath", "C:\\"}, {"moxAction", "Call_Directory"}});
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        EXPECT_EQ(text.find("raw transport text"), std::string::npos) << text;
    }
    m_remoteLink.beforeCall = nullptr;
    write("mox/nodes/node-b", std::string(MachineB) + "Password=hunter2\r\n");
    const std::size_t callsBefore = m_remoteLink.calls().size();
    const std::string text =
        answer({{"ToName", "node-b"}, {"ToPath", "C:\\"}, {"moxAction", "Call_Directory"}});
    EXPECT_NE(text.find("the node file of node-b gives a secret"), std::string::npos) << text;
    EXPECT_EQ(m_remoteLink.calls().size(), callsBefore) << "a node file with a password reaches no machine";
}

// The staging directory comes through the file system the engine is given: one that refuses it keeps
// the engine from starting, with the cause, and leaves nothing made.
TEST_F(RemoteNodesTest, TheStagingDirectoryIsMadeThroughTheEnginesFileSystem)
{
    testsupport::FaultFileSystem files(m_faultyFiles);
    std::vector<std::string> made;
    bool refuse = true;
    files.before(testsupport::Call::CreatePrivateDirectory, [&](const testsupport::CallSeen& call) {
        made.emplace_back(call.path);
        if (refuse)
            throw platform::Failure(platform::FailureKind::AccessDenied,
                                    "Cannot create " + std::string(call.path) + ": refused");
    });
    databank::Data data(platform::Services{m_drives, files, m_clock, m_environment, m_processes});
    const engine::EngineConfig config = engine::readEngineConfig(data);

    try {
        engine::Engine refused(data, config, m_log, &m_remoteLink);
        ADD_FAILURE() << "the engine started without its staging directory";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::AccessDenied);
        EXPECT_NE(std::string(failure.what()).find("refused"), std::string::npos) << failure.what();
    }
    EXPECT_FALSE(fs::exists(staging()));

    refuse = false;
    made.clear();
    engine::Engine started(data, config, m_log, &m_remoteLink);
    EXPECT_EQ(made, std::vector<std::string>{config.stagingPath()});
    EXPECT_TRUE(fs::is_directory(staging()));
}

// A change on the remote directory on show brings its new listing with the answer.
TEST_F(RemoteNodesTest, TheRemoteDirectoryOnShowIsListedAfterAChange)
{
    writeHost(onB("d/a.txt"), "a");
    answer({{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}});
    const auto shown = returned();
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\d\\a.txt"}, {"moxAction", "Delete"}}), "");
    EXPECT_NE(returned(), shown) << "the listing without a.txt was written";
    EXPECT_EQ(read("mox/ret").find("a.txt"), std::string::npos) << read("mox/ret");
}

// A machine may give names no host directory holds: one longer than 1,024 bytes is left out of the
// listing and counted in the log, whatever its kind, and the entries beside it stay.
TEST_F(RemoteNodesTest, RemoteNamesLongerThanTheBoundAreLeftOutAndCounted)
{
    writeHost(onB("d/a.txt"), "a");
    writeHost(onB("d/z.txt"), "z");
    const std::string longest = std::string(1020, 'm') + ".txt";
    m_remoteLink.amendListing = [&](std::vector<engine::ListingEntry>& entries) {
        entries.push_back({longest, false, 7, 1600000000, std::nullopt});
        entries.push_back({std::string(1021, 'n') + ".txt", false, 7, 1600000000, std::nullopt});
        entries.push_back({std::string(1025, 'o'), true, 0, 1600000000, std::nullopt});
        entries.push_back({std::string(4096, 'p'), false, 1, 1600000000, std::nullopt});
    };
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}}), "");

    EXPECT_EQ(returnedValue("File1"), "a.txt");
    EXPECT_EQ(returnedValue("File2"), longest);
    EXPECT_EQ(returnedValue("ByteSize2"), "7");
    EXPECT_EQ(returnedValue("File3"), "z.txt");
    EXPECT_EQ(returnedValue("File4"), "");
    EXPECT_NE(
        log().find("listing of C:\\d on node-b left out 3 entries whose names are longer than 1,024 bytes"),
        std::string::npos)
        << log();
}

// A machine's directory of more entries than a listing takes is refused in words naming the bound.
TEST_F(RemoteNodesTest, ARemoteDirectoryOverTheEntryBoundIsRefusedInWords)
{
    m_listingBounds.maxEntries = 2;
    for (const char* name : {"d/a.txt", "d/b.txt", "d/c.txt", "two/a.txt", "two/b.txt"})
        writeHost(onB(name), "");
    EXPECT_EQ(answer({{"ToName", "node-b"}, {"ToPath", "C:\\two"}, {"moxAction", "Call_Directory"}}), "");
    EXPECT_EQ(returnedValue("File2"), "b.txt");

    const std::string message =
        answer({{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}});
    EXPECT_NE(
        message.find("the directory C:\\d on node-b holds more than 2 entries, more than a listing takes"),
        std::string::npos)
        << message;
    EXPECT_EQ(returnedValue("CurrentDir"), "");

    // The link's own bound, on the bytes of the machine's answer, is told the same way.
    m_remoteLink.beforeCall = [](const testsupport::FakeRemoteLink::Call&) {
        throw RemoteFailure(RemoteFailure::Kind::ListingTooLarge, "its answer passed 256 MiB");
    };
    const std::string tooLarge =
        answer({{"ToName", "node-b"}, {"ToPath", "C:\\two"}, {"moxAction", "Call_Directory"}});
    EXPECT_NE(tooLarge.find("the directory C:\\two on node-b holds more than a listing takes: its answer "
                            "passed 256 MiB"),
              std::string::npos)
        << tooLarge;
}

} // namespace
// A transfer that would leave less than the reserve free on the file system it writes to is refused
// before anything is written, naming where: a copy into a node's drive, a download into the staging
// and into the node (by the size listed, before it is fetched), an upload copied into the staging.
// With the reserve and the file's size free to the byte, each goes through.
TEST_F(RemoteNodesTest, ATransferThatWouldLeaveLessThanTheReserveFreeIsRefused)
{
    write("mox/settings", "Describtion=local-pc\r\nFree Space Reserve MB=1\r\n");
    constexpr std::uint64_t Reserve = 1 << 20;
    const std::string bytes(100, 'b');
    const struct
    {
        const char* what;
        const char* fromNode;
        std::string fromFile; // host path of C:\a.bin on the node
        const char* toNode;
        std::string toFile;       // host path of C:\in\a.bin on the node
        std::string shortOfSpace; // host directory of the tree short of space
        bool stagedByCopy;        // the upload's link and clone refused
        std::string refusal;      // a piece of the message
    } cases[] = {
        {"a copy into a node", "node-a", nodeA("a.bin"), "local-pc", hostC("in/a.bin"), hostC(""), false,
         "Copy of C:\\a.bin on node-a to C:\\in\\a.bin on local-pc failed: not enough free space for "
         "C:\\in\\a.bin on local-pc: 100 bytes needed and 1 MB kept free, but 1 MB free; nothing was "
         "changed"},
        {"a download, short in the staging", "node-b", onB("a.bin"), "node-a", nodeA("in/a.bin"), staging(),
         false, "not enough free space in the engine's staging directory for C:\\a.bin on node-b: 100 bytes"},
        {"a download, short on the node", "node-b", onB("a.bin"), "node-a", nodeA("in/a.bin"), nodeA(""),
         false, "not enough free space for C:\\in\\a.bin on node-a: 100 bytes"},
        {"an upload copied into the staging", "node-a", nodeA("a.bin"), "node-b", onB("in/a.bin"), staging(),
         true, "on the engine's staging directory: 100 bytes needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint64_t lacking : {1, 0}) {
            writeHost(c.fromFile, bytes);
            fs::create_directories(fs::path(c.toFile).parent_path());
            fs::remove(c.toFile);
            m_faultyFiles.refuseLinks(c.stagedByCopy);
            m_faultyFiles.refuseClones(c.stagedByCopy);
            m_faultyFiles.showFreeSpace(
                [&](const std::string& hostDirectory) -> std::optional<std::uint64_t> {
                    // Without a separator at the end, which the file system library of some hosts
                    // takes for another file.
                    const auto folder = [](std::string path) {
                        while (path.size() > 1 && path.back() == '/')
                            path.pop_back();
                        return path;
                    };
                    if (!fs::equivalent(folder(hostDirectory), folder(c.shortOfSpace)))
                        return std::nullopt;
                    return Reserve + bytes.size() - lacking;
                });

            const std::string text = copy(c.fromNode, "C:\\a.bin", c.toNode, "C:\\in\\a.bin");
            m_faultyFiles.showFreeSpace(nullptr);
            m_faultyFiles.refuseLinks(false);
            m_faultyFiles.refuseClones(false);

            if (lacking != 0) {
                EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
                EXPECT_FALSE(existsHost(c.toFile));
            } else {
                EXPECT_EQ(text, "");
                EXPECT_EQ(readHost(c.toFile), bytes);
            }
            expectNoTemporaryFiles({fs::path(c.toFile).parent_path().string()});
        }
    }
}

} // namespace enginetest

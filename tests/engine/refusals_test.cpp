/*
 * Drives the engine with requests that must fail or be refused and checks how the failure is
 * answered: always as a message box in the return file, with the action and its cause in the text,
 * and with nothing done on the host. failureAnswered runs one request through the EngineTest
 * fixture and checks the message-box layout, so each test only adds its own cause and its own host
 * checks. Faults injected through m_faultyFiles, and links made where the host allows them, reach
 * paths the plain cases cannot.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

using RefusalsTest = EngineTest;

// The failure answer of one request: its message, after checking the rest of the box.
std::string failureAnswered(EngineTest& test, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Spool number 5 is used for every case; the check below makes sure the message never mentions
    // that number.
    test.request("5", entries);
    test.pass();
    EXPECT_FALSE(test.requestWaits("5")) << "answered requests are removed";
    const std::string ret = test.read("mox/ret");
    // The type, title and flag are the same for every failure; only the text varies from case to
    // case.
    EXPECT_EQ(test.returnedValue("MSGBOX_Type"), "16");
    EXPECT_EQ(test.returnedValue("MSGBOX_Title"), "MOX engine");
    EXPECT_EQ(test.returnedValue("MSGBOX"), "Yes");
    // The text comes before the type and the title before the flag, so the flag that marks the
    // answer is written after everything it refers to.
    EXPECT_LT(ret.find("MSGBOX_Text="), ret.find("MSGBOX_Type=")) << ret;
    EXPECT_LT(ret.find("MSGBOX_Title="), ret.find("MSGBOX=")) << "the flag goes last";
    const std::string text = test.returnedValue("MSGBOX_Text");
    EXPECT_EQ(text.find("Request 5"), std::string::npos) << "the spool's number says nothing: " << text;
    EXPECT_NE(text.find(" failed: "), std::string::npos) << text;
    // Clearing the return file lets the next call read only its own answer instead of an earlier
    // one.
    test.write("mox/ret", "");
    return text;
}

// Each case starts from a drive of node-a and tries to reach past it by "..", by a host path, by a
// rooted path without a drive, or through a link leading out; the text must name the cause and
// start by naming the action.
TEST_F(RefusalsTest, PathsThatLeaveTheNodesDrivesAreRefused)
{
    write("secret.txt", "secret");
    writeHost(nodeA("d/a.txt"), "a");
    // The cases through links run where this host makes them. A Windows host path names a drive like
    // any Windows path, so there it reads as a path on the node instead.
    const bool links = testsupport::linksAvailable();
    if (links) {
        // d/up is a directory link to the host's C root, and d/secret-link.txt is a file link to
        // the host's secret.txt; both targets lie outside node-a.
        testsupport::makeLink(hostC(""), nodeA("d/up"), true);
        testsupport::makeLink(hostC("secret.txt"), nodeA("d/secret-link.txt"), false);
    }
    const struct
    {
        std::string what, action, fromPath, toPath, cause;
    } cases[] = {
        {"dot-dot listing", "Call_Directory", "", "C:\\d\\..\\..\\..", "\"..\""},
        {"dot-dot copy source", "Copy", "C:\\d\\..\\..\\..\\..\\secret.txt", "C:\\d\\x.txt", "\"..\""},
        {"dot-dot copy target", "Copy", "C:\\d\\a.txt", "C:\\..\\..\\..\\..\\stolen.txt", "\"..\""},
        {"absolute host path", "Copy", hostC("secret.txt"), "C:\\d\\x.txt", "names no drive"},
        {"rooted path without drive", "Delete", "", "\\secret.txt", "names no drive"},
        {"linked directory leading out", "Copy", "C:\\d\\up\\secret.txt", "C:\\d\\x.txt", "symbolic link"},
        {"listing through the link", "Call_Directory", "", "C:\\d\\up", "symbolic link"},
        {"linked file leading out", "Copy", "C:\\d\\secret-link.txt", "C:\\d\\x.txt", "symbolic link"},
        {"delete through the link", "Delete", "", "C:\\d\\up\\secret.txt", "symbolic link"},
        {"write through the link", "Copy", "C:\\d\\a.txt", "C:\\d\\up\\planted.txt", "symbolic link"},
    };
    for (const auto& c : cases) {
        // Link cases need links on the host, and on a Windows host an absolute host path names a
        // drive, so it is read as a path on the node instead.
        if ((c.cause == "symbolic link" && !links) ||
            (c.what == "absolute host path" && testsupport::windowsHost))
            continue;
        std::vector<std::pair<std::string, std::string>> entries{{"ReturnFile", "C:\\mox\\ret"}};
        if (!c.fromPath.empty())
            entries.emplace_back("FromPath", c.fromPath);
        entries.emplace_back("ToName", "node-a");
        entries.emplace_back("ToPath", c.toPath);
        entries.emplace_back("moxAction", c.action);
        const std::string text = failureAnswered(*this, entries);
        EXPECT_NE(text.find(c.cause), std::string::npos) << c.what << ": " << text;
        // A listing is called "Listing of" in the text; any other action is named by its moxAction
        // value.
        const std::string named = c.action == "Call_Directory" ? "Listing of " : c.action + " of ";
        // rfind from position 0 matches only at the start, so this checks that the text begins
        // with the action's name.
        EXPECT_EQ(text.rfind(named, 0), 0u) << c.what << ": names the action: " << text;
    }
    // After every case the secret is unchanged and none of the targets the cases aimed at was
    // made, whether inside or outside the node.
    EXPECT_EQ(read("secret.txt"), "secret");
    EXPECT_FALSE(existsHost(nodeA("d/x.txt")));
    EXPECT_FALSE(exists("stolen.txt"));
    EXPECT_FALSE(exists("planted.txt"));
}

// A relative link that stays beneath the drive's directory is followed. An absolute one is not,
// even when its text names a place on the drive: only the kernel's resolution beneath the drive's
// handle decides, never a comparison of path texts.
TEST_F(RefusalsTest, RelativeLinksThatStayOnTheDriveAreFollowed)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    writeHost(nodeA("d/a.txt"), "a");
    // "alias" holds a relative target that resolves inside node-a; "absolute" holds the full host
    // path of the same folder.
    testsupport::makeLink("d", nodeA("alias"), true);
    testsupport::makeLink(nodeA("d"), nodeA("absolute"), true);
    const struct
    {
        std::string fromPath, target;
        bool copied;
    } cases[] = {
        {"C:\\alias\\a.txt", "copy.txt", true},
        {"C:\\absolute\\a.txt", "other.txt", false},
    };
    for (const auto& c : cases) {
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromPath", c.fromPath},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\" + c.target},
                      {"moxAction", "Copy"}});
        pass();
        // Only the relative link's copy must exist; the message is printed so a wrong refusal or a
        // wrong success shows its reason.
        EXPECT_EQ(existsHost(nodeA(c.target)), c.copied)
            << c.fromPath << ": " << returnedValue("MSGBOX_Text");
        if (c.copied) {
            EXPECT_EQ(readHost(nodeA(c.target)), "a");
        }
        // The return file is cleared so the second case reads only its own answer.
        write("mox/ret", "");
    }
}

// Each case lacks something the request needs: a file, a node, a drive, a folder, a FromPath or
// any node at all; the text must name the missing piece.
TEST_F(RefusalsTest, EveryFailureIsAnsweredAsAMessageBoxNamingTheCause)
{
    writeHost(nodeA("d/a.txt"), "a");
    writeHost(nodeA("d/sub/.keep"), "");
    const struct
    {
        std::string what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string cause;
    } cases[] = {
        {"missing file",
         {{"ToName", "node-a"}, {"ToPath", "C:\\d\\none.txt"}, {"moxAction", "Delete"}},
         "does not exist"},
        {"unknown node", {{"ToName", "node-z"}, {"ToPath", "C:"}, {"moxAction", "Call_Directory"}}, "node-z"},
        {"dircheck file is no node",
         {{"ToName", "OLMCREATE.DIR"}, {"ToPath", "C:"}, {"moxAction", "Call_Directory"}},
         "unknown"},
        {"drive the node lacks",
         {{"ToName", "node-a"}, {"ToPath", "D:\\"}, {"moxAction", "Call_Directory"}},
         "D:"},
        {"drive's own folder to delete",
         {{"ToName", "node-a"}, {"ToPath", "C:\\"}, {"moxAction", "Delete"}},
         "is the drive's own folder"},
        {"missing directory",
         {{"ToName", "node-a"}, {"ToPath", "C:\\nowhere"}, {"moxAction", "Call_Directory"}},
         "does not exist"},
        {"target directory missing",
         {{"FromPath", "C:\\d\\a.txt"},
          {"ToName", "node-a"},
          {"ToPath", "C:\\no\\a.txt"},
          {"moxAction", "Copy"}},
         "does not exist"},
        {"no source", {{"ToName", "node-a"}, {"ToPath", "C:\\d\\b.txt"}, {"moxAction", "Copy"}}, "FromPath"},
        {"no node at all", {{"ToPath", "C:"}, {"moxAction", "Call_Directory"}}, "no node"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> entries{{"ReturnFile", "C:\\mox\\ret"}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        const std::string text = failureAnswered(*this, entries);
        EXPECT_NE(text.find(c.cause), std::string::npos) << c.what << ": " << text;
    }
    EXPECT_TRUE(existsHost(nodeA("d/sub/.keep")));
}

// A NUL byte would cut the value (and the message naming it) short: such a request is refused whole.
TEST_F(RefusalsTest, NulByteInAValueRefusesTheRequest)
{
    writeHost(nodeA("d/a.txt"), "a");
    const std::string nul(1, '\0');
    const struct
    {
        std::string key;
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {"ToPath", {{"ToName", "node-a"}, {"ToPath", "C:\\d\\a.txt" + nul + "x"}, {"moxAction", "Delete"}}},
        {"FromPath",
         {{"FromPath", "C:\\d\\a.txt" + nul},
          {"ToName", "node-a"},
          {"ToPath", "C:\\d\\b.txt"},
          {"moxAction", "Copy"}}},
        {"ToName", {{"ToName", "node-a" + nul + "b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}}},
        {"FromName",
         {{"FromName", nul + "node-a"},
          {"FromPath", "C:\\d\\a.txt"},
          {"ToName", "node-a"},
          {"ToPath", "C:\\d\\c.txt"},
          {"moxAction", "Copy"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> entries{{"ReturnFile", "C:\\mox\\ret"}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        const std::string text = failureAnswered(*this, entries);
        EXPECT_NE(text.find(c.key + " holds a NUL byte"), std::string::npos) << c.key << ": " << text;
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
    // None of the four requests, the delete included, may leave a trace on node-a.
    EXPECT_EQ(readHost(nodeA("d/a.txt")), "a") << "nothing carried out";
    EXPECT_FALSE(existsHost(nodeA("d/b.txt")));
    EXPECT_FALSE(existsHost(nodeA("d/c.txt")));
}

TEST_F(RefusalsTest, DiskFullIsAnsweredAndTheTargetStaysWhole)
{
    writeHost(nodeA("d/a.txt"), "new");
    writeHost(nodeA("d/b.txt"), "old");
    // The copy's last step, moving it onto the target, meets a full disk.
    m_faultyFiles.fail(testsupport::Call::TreeMove,
                       platform::Failure(platform::FailureKind::Io, "Cannot move onto b.txt: disk full", 28),
                       [](const testsupport::CallSeen& call) {
                           return call.treePath == platform::ConfinedTree::Path{"d", "b.txt"};
                       });
    const std::string text = failureAnswered(*this, {{"ReturnFile", "C:\\mox\\ret"},
                                                     {"FromPath", "C:\\d\\a.txt"},
                                                     {"ToName", "node-a"},
                                                     {"ToPath", "C:\\d\\b.txt"},
                                                     {"Overwrite", "Yes"},
                                                     {"moxAction", "Copy"}});
    EXPECT_NE(text.find("disk full"), std::string::npos) << text;
    // Overwrite was asked for, yet b.txt keeps its old bytes because the failed move never
    // replaced it.
    EXPECT_EQ(readHost(nodeA("d/b.txt")), "old");
    // Exactly a.txt and b.txt remain, so no staged copy is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(nodeA("d")), fs::directory_iterator()), 2)
        << "no partial copy is left behind";
}

TEST_F(RefusalsTest, RequestNamingAnotherReturnFileIsRefusedAndLogged)
{
    write("elsewhere", "Old=No\r\n");
    writeHost(nodeA("d/a.txt"), "a");
    // The return file named here is not the one the engine answers to, so the request is refused
    // without being carried out.
    request("3", {{"ReturnFile", "C:\\elsewhere"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\a.txt"},
                  {"moxAction", "Delete"}});
    pass();
    EXPECT_TRUE(existsHost(nodeA("d/a.txt"))) << "not carried out";
    EXPECT_EQ(read("elsewhere"), "Old=No\r\n") << "nothing answered there";
    // Nothing is written to either file; the request is moved to mox/rejected/3 and the refusal,
    // naming the return file, goes to both the test log and the engine's log file.
    EXPECT_FALSE(exists("mox/ret"));
    EXPECT_FALSE(requestWaits("3"));
    EXPECT_TRUE(exists("mox/rejected/3"));
    for (const std::string& log : {this->log(), read("mox/mox-engine.log")}) {
        EXPECT_NE(log.find("request 3 rejected"), std::string::npos) << log;
        EXPECT_NE(log.find("C:\\elsewhere"), std::string::npos) << log;
    }
}

TEST_F(RefusalsTest, RequestValuesAreLoggedAsData)
{
    // The newline in ToPath would otherwise start a log line of its own that reads like another
    // request's report.
    request("4", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\nrequest 9 done"},
                  {"moxAction", "Call_Directory"}});
    pass();
    // The newline is logged as the escape \x0A, so the forged words stay on the same line as the
    // value.
    EXPECT_NE(log().find("C:\\d\\x0Arequest 9 done"), std::string::npos) << log();
    EXPECT_EQ(log().find("\nrequest 9"), std::string::npos);
    EXPECT_EQ(returnedValue("MSGBOX"), "Yes");
}

} // namespace
} // namespace enginetest

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "engine/partial_files.h"
#include "engine_fixture.h"
#include "tests/support/fifos.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// The hidden name a copy to target writes first, at the given attempt.
std::string partialOf(const std::string& target, int attempt = 0)
{
    return engine::PartialFiles::partialName(target, attempt);
}

// A node whose owner plants links and special files: C:\outside of the local node stands for
// everything beyond node-a's drive, and must come out of every request untouched. Most plants are
// symbolic links, which Windows lets only some accounts make (and Wine none): those tests skip where
// the host makes none.
class HostileTreeTest : public EngineTest
{
  public:
    HostileTreeTest()
    {
        write("outside/victim.txt", "victim");
        writeHost(nodeA("src.txt"), "payload");
        writeHost(nodeA("d/.keep"), "");
    }

    std::string outside(const std::string& relative) const { return hostC("outside/" + relative); }
    // The names in C:\outside, so that a file created there shows.
    std::vector<std::string> outsideNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(hostC("outside")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Request 1 of action on node-a, without FromPath when fromPath is empty, carried out.
    void act(const std::string& action, const std::string& fromPath, const std::string& toPath)
    {
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"}};
        if (!fromPath.empty())
            entries.emplace_back("FromPath", fromPath);
        entries.emplace_back("ToName", "node-a");
        entries.emplace_back("ToPath", toPath);
        // The tree is on trial here, not the overwrite question.
        if (action == "Copy" || action == "Rename")
            entries.emplace_back("Overwrite", "Yes");
        entries.emplace_back("moxAction", action);
        request("1", entries);
        pass();
    }
    void copy(const std::string& from, const std::string& to) { act("Copy", from, to); }
    static void link(const std::string& target, const std::string& link, bool directory = false)
    {
        ASSERT_TRUE(testsupport::makeLink(target, link, directory)) << link;
    }
};

TEST_F(HostileTreeTest, LinkPlantedAtThePartialNameIsNeverWrittenThrough)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    const struct
    {
        std::string what, linkTarget;
    } cases[] = {
        {"link to an existing victim", "victim.txt"},
        {"dangling link", "created.txt"},
    };
    for (const auto& c : cases) {
        testsupport::removeLink(nodeA(partialOf("payload-copy.txt")));
        fs::remove(nodeA("payload-copy.txt"));
        link(outside(c.linkTarget), nodeA(partialOf("payload-copy.txt")));
        copy("C:\\src.txt", "C:\\payload-copy.txt");

        EXPECT_EQ(outsideNames(), std::vector<std::string>{"victim.txt"}) << c.what;
        EXPECT_EQ(read("outside/victim.txt"), "victim") << c.what;
        EXPECT_FALSE(testsupport::isLink(nodeA("payload-copy.txt"))) << c.what;
        EXPECT_EQ(readHost(nodeA("payload-copy.txt")), "payload")
            << c.what << ": the copy is made all the same";
        EXPECT_TRUE(testsupport::isLink(nodeA(partialOf("payload-copy.txt"))))
            << c.what << ": the owner's link stays";
        EXPECT_NE(returnedValue("MSGBOX"), "Yes") << c.what << ": " << returnedValue("MSGBOX_Text");
    }
}

TEST_F(HostileTreeTest, LinkAlongThePathIsRefusedForEveryAction)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link(hostC("outside"), nodeA("d/out"), true);
    const struct
    {
        std::string action, fromPath, toPath;
    } cases[] = {
        {"Copy", "C:\\src.txt", "C:\\d\\out\\planted.txt"},
        {"Copy", "C:\\d\\out\\victim.txt", "C:\\stolen.txt"},
        {"Delete", "", "C:\\d\\out\\victim.txt"},
        {"Rename", "C:\\d\\out\\victim.txt", "C:\\moved.txt"},
        {"Rename", "C:\\src.txt", "C:\\d\\out\\moved.txt"},
        {"Compare", "C:\\src.txt", "C:\\d\\out\\victim.txt"},
        {"Call_Directory", "", "C:\\d\\out"},
        {"Make_Directory", "", "C:\\d\\out\\planted"},
    };
    for (const auto& c : cases) {
        act(c.action, c.fromPath, c.toPath);
        const std::string what = c.action + " " + c.fromPath + " " + c.toPath;
        EXPECT_NE(returnedValue("MSGBOX_Text").find("symbolic link"), std::string::npos)
            << what << ": " << returnedValue("MSGBOX_Text");
        EXPECT_EQ(returnedValue("File1"), "") << what << ": nothing of the outside is listed";
        write("mox/ret", "");
    }
    EXPECT_EQ(outsideNames(), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_FALSE(existsHost(nodeA("stolen.txt")));
    EXPECT_TRUE(existsHost(nodeA("src.txt")));
}

TEST_F(HostileTreeTest, ListingLeavesOutLinksThatLeadOutOfTheNode)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("outside/big.bin", std::string(12345, 'x'));
    writeHost(nodeA("d/mine.txt"), "12");
    link(outside("big.bin"), nodeA("d/shadow"));
    // On POSIX the climb goes past the root and down again; a Windows path starts with its drive.
    const std::string climb = testsupport::windowsHost
                                  ? fs::path(outside("big.bin")).lexically_relative(nodeA("d")).string()
                                  : "../../../../../../../../../../" + outside("big.bin").substr(1);
    link(climb, nodeA("d/climb"));
    link(hostC("outside"), nodeA("d/outdir"), true);
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d"},
                  {"moxAction", "Call_Directory"}});
    pass();
    EXPECT_EQ(returnedValue("File1"), "mine.txt");
    EXPECT_EQ(returnedValue("ByteSize1"), "2");
    EXPECT_EQ(returnedValue("File2"), "") << "left out: " << returnedValue("File2");
    EXPECT_EQ(read("mox/ret").find("12345"), std::string::npos) << "the outside file's size never shows";
}

// A FIFO would block the engine in its open for good; the watchdog frees it by opening the other
// end, so that a failing test still ends.
TEST_F(HostileTreeTest, FifoSourceIsRefusedWithoutHanging)
{
    if (!testsupport::makeFifo(nodeA("pipe")))
        GTEST_SKIP() << testsupport::NoFifos;
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "C:\\pipe"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\copy.txt"},
                  {"moxAction", "Copy"}});
    auto done = std::async(std::launch::async, [this] { pass(); });
    const bool hung = done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
    if (hung)
        testsupport::releaseFifoReader(nodeA("pipe"));
    done.wait();
    EXPECT_FALSE(hung) << "the engine blocked on the FIFO";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("is not a regular file"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_FALSE(existsHost(nodeA("d/copy.txt")));
    EXPECT_FALSE(requestWaits("1"));
}

// The owner swaps C:\d for a link to the outside after the engine has located its paths and before
// it uses them: the first call that acts on the tree (not one that only looks) makes the swap.
TEST_F(HostileTreeTest, DirectorySwappedForAnOutsideLinkBetweenLocateAndUse)
{
    using testsupport::Call;
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("outside/a.txt", "outside a");
    const struct
    {
        std::string action, fromPath, toPath;
    } cases[] = {
        {"Copy", "C:\\src.txt", "C:\\d\\new.txt"},   {"Copy", "C:\\src.txt", "C:\\d\\a.txt"},
        {"Copy", "C:\\d\\a.txt", "C:\\stolen.txt"},  {"Delete", "", "C:\\d\\a.txt"},
        {"Rename", "C:\\d\\a.txt", "C:\\moved.txt"}, {"Rename", "C:\\src.txt", "C:\\d\\a.txt"},
        {"Compare", "C:\\src.txt", "C:\\d\\a.txt"},  {"Call_Directory", "", "C:\\d"},
    };
    for (const auto& c : cases) {
        const std::string what = c.action + " " + c.fromPath + " " + c.toPath;
        // The link of the last case goes first: removing through it would empty the outside.
        testsupport::removeLink(nodeA("d"));
        fs::remove_all(nodeA("d"));
        fs::remove_all(nodeA("d-away"));
        writeHost(nodeA("d/a.txt"), "inside a");
        writeHost(nodeA("src.txt"), "payload");
        bool swapped = false;
        m_faultyFiles.before(testsupport::treeCalls(), [&](const testsupport::CallSeen& call) {
            const bool acts = call.call != Call::TreeFoundCase && call.call != Call::TreeFind;
            if (!acts || swapped)
                return;
            swapped = true;
            fs::rename(nodeA("d"), nodeA("d-away"));
            link(hostC("outside"), nodeA("d"), true);
        });
        act(c.action, c.fromPath, c.toPath);
        m_faultyFiles.before(testsupport::treeCalls(), nullptr);

        EXPECT_TRUE(swapped) << what;
        EXPECT_EQ(outsideNames(), (std::vector<std::string>{"a.txt", "victim.txt"})) << what;
        EXPECT_EQ(read("outside/a.txt"), "outside a") << what;
        EXPECT_EQ(read("outside/victim.txt"), "victim") << what;
        EXPECT_FALSE(existsHost(nodeA("stolen.txt"))) << what << ": nothing read from the outside";
        EXPECT_EQ(returnedValue("MSGBOX_Text").find("outside a"), std::string::npos) << what;
        EXPECT_EQ(returnedValue("File1"), "") << what << ": nothing of the outside is listed";
        for (const auto& entry : fs::directory_iterator(nodeA("d-away")))
            EXPECT_EQ(entry.path().filename().string().find("mox-part"), std::string::npos)
                << what << ": a partial file left behind";
        write("mox/ret", "");
    }
}

// A folder is deleted with everything beneath it; links inside go as links, whatever they lead to,
// and what they lead to outside the drive stays.
TEST_F(HostileTreeTest, FolderDeleteTakesLinksInsideAsLinksNeverTheirTargets)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("outside/kept/inner.txt", "inner");
    writeHost(nodeA("d/tree/a.txt"), "a");
    writeHost(nodeA("d/tree/sub/deeper/b.txt"), "b");
    fs::create_directories(nodeA("d/tree/empty"));
    link(outside("victim.txt"), nodeA("d/tree/to-file"));
    link(hostC("outside/kept"), nodeA("d/tree/sub/to-folder"), true);
    link(outside("none.txt"), nodeA("d/tree/sub/deeper/dangling"));
    link(nodeA("src.txt"), nodeA("d/tree/to-inside"));

    act("Delete", "", "C:\\d\\tree");

    EXPECT_NE(returnedValue("MSGBOX"), "Yes") << returnedValue("MSGBOX_Text");
    EXPECT_FALSE(fs::exists(fs::symlink_status(nodeA("d/tree"))));
    EXPECT_EQ(outsideNames(), (std::vector<std::string>{"kept", "victim.txt"}));
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_EQ(read("outside/kept/inner.txt"), "inner");
    EXPECT_EQ(readHost(nodeA("src.txt")), "payload");
    EXPECT_TRUE(existsHost(nodeA("d/.keep")));
}

// The owner swaps a folder for a link to the outside while the deletion walks: the walk never follows
// it, so nothing outside goes, whichever folder was swapped.
TEST_F(HostileTreeTest, FolderSwappedForAnOutsideLinkDuringAFolderDelete)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    write("outside/a.txt", "outside a");
    const struct
    {
        std::string what, swapped;
        bool treeGone;
    } cases[] = {
        {"a folder beneath", "d/tree/sub", true},
        {"a folder deeper down", "d/tree/sub/inner", true},
        // Its handle keeps leading to the folder that was moved away; the link at its name stays.
        {"the folder deleted", "d/tree", false},
    };
    for (const auto& c : cases) {
        testsupport::removeLink(nodeA(c.swapped));
        fs::remove_all(nodeA("d/tree"));
        fs::remove_all(nodeA("away"));
        writeHost(nodeA("d/tree/1.txt"), "1");
        writeHost(nodeA("d/tree/sub/2.txt"), "2");
        writeHost(nodeA("d/tree/sub/inner/3.txt"), "3");
        int asked = 0;
        bool swapped = false;
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\d\\tree"},
                      {"moxAction", "Delete"}});
        // The first ask comes before the request, the next ones between the entries of the walk.
        engine().pass([&] {
            if (++asked == 2) {
                // Windows lets nobody move a folder the walk holds open.
                std::error_code held;
                fs::rename(nodeA(c.swapped), nodeA("away"), held);
                swapped = !held;
                if (swapped)
                    link(hostC("outside"), nodeA(c.swapped), true);
            }
            return false;
        });

        EXPECT_TRUE(swapped || testsupport::windowsHost) << c.what;
        EXPECT_EQ(outsideNames(), (std::vector<std::string>{"a.txt", "victim.txt"})) << c.what;
        EXPECT_EQ(read("outside/a.txt"), "outside a") << c.what;
        EXPECT_EQ(read("outside/victim.txt"), "victim") << c.what;
        EXPECT_EQ(!fs::exists(fs::symlink_status(nodeA("d/tree"))), c.treeGone || !swapped)
            << c.what << ": " << returnedValue("MSGBOX_Text");
        EXPECT_EQ(existsHost(nodeA("away")), swapped) << c.what << ": the folder moved away is not reached";
        write("mox/ret", "");
    }
    testsupport::removeLink(nodeA("d/tree"));
}

// The drive's own folder is never deleted; a folder deeper than the walk goes is refused in words
// for what lies too deep, and one within the bound goes whole.
TEST_F(HostileTreeTest, FolderDeleteRefusesTheDriveAndTreesBeyondItsDepth)
{
    const auto nested = [](int levels) {
        std::string path = "d/deep";
        for (int i = 0; i < levels; ++i)
            path += "/n";
        return path;
    };
    const struct
    {
        std::string what, toPath;
        int levels;
        std::vector<std::string> message; // its parts; none: deleted whole
    } cases[] = {
        {"the drive's own folder", "C:\\", 0, {"C: on node-a is the drive's own folder"}},
        {"a tree within the bound", "C:\\d\\deep", platform::MaxRemovalDepth - 1, {}},
        {"a tree beyond the bound",
         "C:\\d\\deep",
         platform::MaxRemovalDepth + 4,
         {"1 entry could not be deleted, the first C:\\d\\deep\\n\\", "lies deeper than 256 levels"}},
    };
    for (const auto& c : cases) {
        // The test's own file helpers there reach no deeper than the system's classic path length.
        if (testsupport::windowsHost && c.levels > 100)
            continue;
        fs::remove_all(nodeA("d/deep"));
        writeHost(nodeA(nested(c.levels) + "/leaf.txt"), "leaf");
        act("Delete", "", c.toPath);
        const std::string text = returnedValue("MSGBOX_Text");
        if (c.message.empty()) {
            EXPECT_EQ(text, "") << c.what;
            EXPECT_FALSE(existsHost(nodeA("d/deep"))) << c.what;
        } else {
            for (const std::string& part : c.message)
                EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
            EXPECT_TRUE(existsHost(nodeA(nested(c.levels) + "/leaf.txt"))) << c.what;
        }
        EXPECT_EQ(readHost(nodeA("src.txt")), "payload") << c.what;
        write("mox/ret", "");
    }
}

// The record of partial files names what a killed copy left; at start the engine removes those that
// are still regular files of a partial name, and nothing else.
TEST_F(HostileTreeTest, PartialFilesOfAnEarlierRunAreRemovedAtStart)
{
    writeHost(nodeA("d/.a.txt.mox-part"), "half");
    writeHost(nodeA("d/.b.txt.mox-part.3"), "half");
    writeHost(nodeA("d/c.txt"), "a user's file");
    writeHost(nodeA("d/.dir.mox-part/.keep"), "");
    // Today's form, with the target beside each, next to the form of engines before.
    writeHost(nodeA("d/" + partialOf("e.txt")), "half");
    writeHost(nodeA("d/" + partialOf("f.txt", 2)), "half");
    writeHost(nodeA("d/.mox-part-notes"), "a user's file");
    const auto recordOf = [](const std::string& partial, const std::string& target) {
        return "Node=node-a\r\nPartial=C:\\d\\" + partial + "\r\nTarget=C:\\d\\" + target + "\r\n";
    };
    write("mox/mox-engine.partials", "Node=node-a\r\nPartial=C:\\d\\.a.txt.mox-part\r\n"
                                     "Node=node-a\r\nPartial=C:\\d\\.b.txt.mox-part.3\r\n"
                                     "Node=node-a\r\nPartial=C:\\d\\c.txt\r\n"
                                     "Node=node-a\r\nPartial=C:\\d\\.dir.mox-part\r\n"
                                     "Node=node-z\r\nPartial=C:\\d\\.x.mox-part\r\n" +
                                         recordOf(partialOf("e.txt"), "e.txt") +
                                         recordOf(partialOf("f.txt", 2), "f.txt") +
                                         recordOf(".mox-part-notes", "n.txt"));
    engine();

    EXPECT_FALSE(existsHost(nodeA("d/" + partialOf("e.txt"))));
    EXPECT_FALSE(existsHost(nodeA("d/" + partialOf("f.txt", 2))));
    EXPECT_EQ(readHost(nodeA("d/.mox-part-notes")), "a user's file") << "not a partial file's name";
    EXPECT_NE(log().find("removed the partial file C:\\d\\" + partialOf("e.txt") +
                         " on node-a of an earlier copy to C:\\d\\e.txt"),
              std::string::npos)
        << log();

    EXPECT_FALSE(existsHost(nodeA("d/.a.txt.mox-part")));
    EXPECT_FALSE(existsHost(nodeA("d/.b.txt.mox-part.3")));
    EXPECT_EQ(readHost(nodeA("d/c.txt")), "a user's file") << "not a partial file's name";
    // Only today's engines stage folders, under today's names: a folder of the older form stays.
    EXPECT_TRUE(fs::is_directory(nodeA("d/.dir.mox-part")));
    EXPECT_NE(log().find("removed the partial file C:\\d\\.a.txt.mox-part on node-a"), std::string::npos)
        << log();
    EXPECT_EQ(read("mox/mox-engine.partials"), "") << "the record is done with";
}

// While a copy runs, the record names its partial file and the target it is for; a target of the
// longest name gets a partial name that fits beside it.
TEST_F(HostileTreeTest, APartialIsRecordedWithItsTargetWhileTheCopyRuns)
{
    const std::string longest(255, 'x');
    writeHost(nodeA("big.bin"), std::string(2 * engine::FileActions::BlockSize, 'b'));
    std::string recorded;
    m_faultyFiles.before(testsupport::Call::TreeRead, [&](const testsupport::CallSeen& call) {
        if (call.nthOnFile == 2)
            recorded = read("mox/mox-engine.partials");
    });
    copy("C:\\big.bin", "C:\\d\\" + longest);
    m_faultyFiles.clear(testsupport::Call::TreeRead);

    EXPECT_EQ(recorded, "Node=node-a\r\nPartial=C:\\d\\" + partialOf(longest) + "\r\nTarget=C:\\d\\" +
                            longest + "\r\n");
    EXPECT_TRUE(readHost(nodeA("d/" + longest)) == readHost(nodeA("big.bin")))
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// A link at a recorded partial name, or on the way to one, is the owner's: it stays, and nothing is
// removed through it.
TEST_F(HostileTreeTest, LinksInTheRecordOfPartialFilesAreNeverFollowedAtStart)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    writeHost(nodeA("d/.a.txt.mox-part"), "half");
    link(outside("victim.txt"), nodeA("d/.v.txt.mox-part"));
    link(hostC("outside"), nodeA("out"), true);
    write("outside/.w.txt.mox-part", "outside");
    write("mox/mox-engine.partials", "Node=node-a\r\nPartial=C:\\d\\.v.txt.mox-part\r\n"
                                     "Node=node-a\r\nPartial=C:\\out\\.w.txt.mox-part\r\n"
                                     "Node=node-a\r\nPartial=C:\\d\\.a.txt.mox-part\r\n");
    engine();

    EXPECT_TRUE(testsupport::isLink(nodeA("d/.v.txt.mox-part"))) << "a link is no partial file";
    EXPECT_EQ(read("outside/victim.txt"), "victim");
    EXPECT_EQ(read("outside/.w.txt.mox-part"), "outside") << "never through a link";
    EXPECT_FALSE(existsHost(nodeA("d/.a.txt.mox-part"))) << "the rest of the record is still done";
    EXPECT_EQ(read("mox/mox-engine.partials"), "") << "the record is done with";
}

// A partial name taken by anything (a user's file, a directory) leaves it alone: the copy takes
// the next free name.
TEST_F(HostileTreeTest, TakenPartialNamesAreLeftAlone)
{
    writeHost(nodeA("d/" + partialOf("x.txt")), "a user's file");
    writeHost(nodeA("d/" + partialOf("x.txt", 1) + "/.keep"), "");
    copy("C:\\src.txt", "C:\\d\\x.txt");
    EXPECT_EQ(readHost(nodeA("d/x.txt")), "payload") << returnedValue("MSGBOX_Text");
    EXPECT_EQ(readHost(nodeA("d/" + partialOf("x.txt"))), "a user's file");
    EXPECT_TRUE(existsHost(nodeA("d/" + partialOf("x.txt", 1) + "/.keep")));
    EXPECT_FALSE(existsHost(nodeA("d/" + partialOf("x.txt", 2))));
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// A stop asked for while a copy or a compare is under way cuts it short: no answer, the request
// waits for the next start, the target is as it was and no partial file is left.
TEST_F(HostileTreeTest, StopCutsACopyOrACompareShort)
{
    writeHost(nodeA("big.bin"), std::string(3 * engine::FileActions::BlockSize + 5, 'b'));
    writeHost(nodeA("big2.bin"), std::string(3 * engine::FileActions::BlockSize + 5, 'b'));
    writeHost(nodeA("d/target.bin"), "old target");
    const struct
    {
        std::string action, fromPath, toPath;
    } cases[] = {
        {"Copy", "C:\\big.bin", "C:\\d\\target.bin"},
        {"Compare", "C:\\big.bin", "C:\\big2.bin"},
    };
    for (const auto& c : cases) {
        const std::string targetBefore = readHost(nodeA("d/target.bin"));
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"},
                                     {"FromPath", c.fromPath},
                                     {"ToName", "node-a"},
                                     {"ToPath", c.toPath}};
        if (c.action == "Copy")
            entries.emplace_back("Overwrite", "Yes");
        entries.emplace_back("moxAction", c.action);
        request("1", entries);
        int asked = 0;
        // The first ask comes before the request, the next ones between its blocks.
        engine().pass([&] { return ++asked > 2; });
        EXPECT_EQ(asked, 3) << c.action;
        EXPECT_TRUE(requestWaits("1")) << c.action;
        EXPECT_NE(returnedValue("MSGBOX"), "Yes") << c.action << ": " << returnedValue("MSGBOX_Text");
        EXPECT_TRUE(readHost(nodeA("d/target.bin")) == targetBefore) << c.action << ": the target as it was";
        EXPECT_FALSE(existsHost(nodeA("d/" + partialOf("target.bin")))) << c.action;
        EXPECT_NE(log().find("request 1 left waiting: stopped"), std::string::npos) << log();
        pass();
        EXPECT_FALSE(requestWaits("1")) << c.action << ": done by the next pass";
    }
    EXPECT_TRUE(readHost(nodeA("d/target.bin")) == readHost(nodeA("big.bin"))) << "copied by the next pass";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("contents the same."), std::string::npos);
}

// A source changed by someone else while it is copied (cut short, grown, rewritten in place) fails
// the copy in words: what was read is no longer the file, so the target stays as it was. No more than
// the length it had when opened is ever written, however far it grows.
TEST_F(HostileTreeTest, ASourceThatChangesDuringACopyFailsItAndTheTargetStays)
{
    const std::uintmax_t size = 2 * engine::FileActions::BlockSize + 5;
    const struct
    {
        std::string what;
        std::function<void(const std::string& hostPath)> change;
    } cases[] = {
        {"cut short", [&](const std::string& path) { fs::resize_file(path, size / 4); }},
        {"grown", [&](const std::string& path) { fs::resize_file(path, size + 100); }},
        {"grown by data written at its end",
         [&](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << std::string(3 * size, 'g');
         }},
        {"rewritten at its size",
         [&](const std::string& path) {
             writeHost(path, std::string(size, 'x'));
             setModified(path, 1700000000);
         }},
    };
    for (const auto& c : cases) {
        writeHost(nodeA("big.bin"), std::string(size, 'b'));
        setModified(nodeA("big.bin"), 1600000000);
        writeHost(nodeA("d/target.bin"), "old target");
        bool changed = false;
        m_faultyFiles.before(testsupport::Call::TreeRead, [&](const testsupport::CallSeen& call) {
            if (call.nthOnFile == 2 && !changed) {
                changed = true;
                c.change(nodeA("big.bin"));
            }
        });
        std::uintmax_t written = 0;
        m_faultyFiles.before(testsupport::Call::TreeWrite,
                             [&](const testsupport::CallSeen& call) { written += call.bytes; });
        copy("C:\\big.bin", "C:\\d\\target.bin");
        m_faultyFiles.clear(testsupport::Call::TreeRead);
        m_faultyFiles.clear(testsupport::Call::TreeWrite);

        EXPECT_TRUE(changed) << c.what;
        EXPECT_LE(written, size) << c.what;
        EXPECT_TRUE(readHost(nodeA("d/target.bin")) == "old target") << c.what;
        EXPECT_FALSE(existsHost(nodeA("d/" + partialOf("target.bin")))) << c.what;
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "16") << c.what;
        EXPECT_NE(
            returnedValue("MSGBOX_Text")
                .find("the file C:\\big.bin on node-a changed while it was copied; nothing was changed"),
            std::string::npos)
            << c.what << ": " << returnedValue("MSGBOX_Text");
        EXPECT_FALSE(requestWaits("1")) << c.what;
        EXPECT_EQ(read("mox/mox-engine.partials"), "") << c.what;
        write("mox/ret", "");
    }
}

// The owner of node-a's folder moves it away and puts a link to the outside at its name between two
// requests: the engine keeps working on the folder it found first. Windows does not let the folder
// move at all while the engine holds it.
TEST_F(HostileTreeTest, DriveFolderReplacedByALinkBetweenRequestsChangesNothing)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    act("Call_Directory", "", "C:\\");
    ASSERT_EQ(returnedValue("MSGBOX_Text"), "");
    std::error_code moved;
    fs::rename(hostC("cluster/node-a/c"), hostC("cluster/node-a/c.real"), moved);
    if (moved)
        GTEST_SKIP() << "the held folder cannot be moved here: " << moved.message();
    link(hostC("outside"), hostC("cluster/node-a/c"), true);
    const std::string held = hostC("cluster/node-a/c.real/");

    const struct
    {
        std::string action, fromPath, toPath;
    } cases[] = {
        {"Call_Directory", "", "C:\\"},
        {"Copy", "C:\\victim.txt", "C:\\stolen.txt"},
        {"Copy", "C:\\src.txt", "C:\\victim.txt"},
        {"Delete", "", "C:\\victim.txt"},
    };
    for (const auto& c : cases) {
        write("mox/ret", "");
        act(c.action, c.fromPath, c.toPath);
        const std::string what = c.action + " " + c.fromPath + " " + c.toPath;
        for (const auto& [key, value] : returned())
            EXPECT_FALSE(key.starts_with("File") && value == "victim.txt")
                << what << ": the outside is listed";
        EXPECT_EQ(outsideNames(), std::vector<std::string>{"victim.txt"}) << what;
        EXPECT_EQ(read("outside/victim.txt"), "victim") << what;
        EXPECT_FALSE(existsHost(held + "stolen.txt")) << what << ": an outside file was read";
    }
    EXPECT_EQ(readHost(held + "src.txt"), "payload");
    EXPECT_FALSE(existsHost(held + "victim.txt")) << "the copy was made in the held folder and deleted there";
}

// A node file may not name a drive folder that a link leads to: whoever owns the link decides where
// the drive lies.
TEST_F(HostileTreeTest, ADriveFolderThatIsOrLiesUnderALinkIsRefused)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    link(hostC("cluster/node-a/c"), hostC("cluster/c-link"), true);
    link(hostC("cluster"), hostC("cluster-link"), true);
    for (const std::string& folder : {hostC("cluster/c-link"), hostC("cluster-link/node-a/c")}) {
        write("mox/nodes/node-b", "Drive C=" + folder + "\r\n");
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-b"},
                      {"ToPath", "C:\\"},
                      {"moxAction", "Call_Directory"}});
        pass();
        const std::string message = returnedValue("MSGBOX_Text");
        EXPECT_TRUE(message.ends_with(": the folder of drive C: of node node-b, " + folder +
                                      ", is a symbolic link (or lies under one); it is not used"))
            << message;
        EXPECT_EQ(returnedValue("File1"), "") << folder;
    }
}

// A drive folder deleted and made anew is looked for again (and would be refused were it a link now).
TEST_F(HostileTreeTest, DriveFolderDeletedAndMadeAnewIsUsed)
{
    act("Call_Directory", "", "C:\\");
    std::error_code deleted;
    fs::remove_all(hostC("cluster/node-a/c"), deleted);
    if (deleted)
        GTEST_SKIP() << "the held folder cannot be deleted here: " << deleted.message();
    writeHost(nodeA("new.txt"), "new");
    write("mox/ret", "");
    act("Call_Directory", "", "C:\\");
    EXPECT_EQ(returnedValue("File1"), "new.txt") << returnedValue("MSGBOX_Text");
}

} // namespace
} // namespace enginetest

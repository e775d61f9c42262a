/*
 * Tests the engine's folder copy, move and delete jobs end to end: each test writes a request,
 * runs engine passes, then checks the host files, the returned message and the states file.
 * FolderJobTest plants a small tree under node-a's C:\src and offers helpers for it. ask sends
 * request 1 and expects one pass to finish it. namesBelow and treeOf snapshot host folders so runs
 * can be compared. stateOfRequest lets the throttled states file be written and reads the newest
 * state of spool number 1. Hooks set on m_faultyFiles (before, fail) change the disk or fail a
 * call while a job runs; each one is cleared right after its request so later cases run without
 * it.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_actions.h"
#include "engine/partial_files.h"
#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// node-a holds C:\src: two files and a nested folder.
class FolderJobTest : public EngineTest
{
  public:
    // Four files on three levels. The "empty" folder holds only a zero-byte .keep, so it shows as
    // a folder with one file. Only a.txt gets a fixed modification time, which the copy and rename
    // tests compare against.
    FolderJobTest()
    {
        writeHost(nodeA("src/a.txt"), "alpha");
        writeHost(nodeA("src/sub/b.txt"), "bravo!");
        writeHost(nodeA("src/sub/deeper/c.txt"), "charlie");
        writeHost(nodeA("src/empty/.keep"), "");
        setModified(nodeA("src/a.txt"), 1'700'000'000);
    }

    // Request 1, carried out; gives the message it was answered with ("" for none).
    std::string ask(testsupport::Entries entries)
    {
        // Emptied first, so returnedValue reads only what this request answers.
        write("mox/ret", "");
        // The return file is put ahead of the caller's entries, so callers pass only the job's own
        // entries; C:\mox\ret is the host's mox/ret written just above.
        entries.insert(entries.begin(), {"ReturnFile", "C:\\mox\\ret"});
        request("1", entries);
        pass();
        // One pass must carry the job out entirely; a request still waiting here means the job
        // needed more passes.
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    // Every name below a host folder, "/"-joined, sorted.
    static std::vector<std::string> namesBelow(const std::string& hostFolder)
    {
        std::vector<std::string> names;
        // The recursive walk yields folders as well as files, so both appear in the result.
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
            names.push_back(fs::relative(entry.path(), hostFolder).generic_string());
        // Directory iteration order is unspecified, so the names are sorted before two snapshots
        // are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every file below a host folder by its "/"-joined path, with its bytes; folders as "<folder>".
    static std::map<std::string, std::string> treeOf(const std::string& hostFolder)
    {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
            const std::string path = fs::relative(entry.path(), hostFolder).generic_string();
            // Marking folders "<folder>" keeps an empty file apart from a folder: for the fixture,
            // "empty" maps to "<folder>" and "empty/.keep" maps to "".
            tree[path] = entry.is_directory() ? "<folder>" : readHost(entry.path().string());
        }
        return tree;
    }

    // The state of request 1 as the states file shows it once its throttle lets the engine write.
    protocol::RequestState stateOfRequest()
    {
        // The states file is written under a throttle, so one tick of the test clock plus a pass
        // makes the engine write the latest state.
        m_clock.advance(1);
        pass();
        const auto all = states().requests;
        // The latest of those the spool's number 1 had.
        const auto found = std::find_if(all.rbegin(), all.rend(), [](const protocol::RequestState& state) {
            return state.spoolNumber == "1";
        });
        // A missing state is recorded as a non-fatal failure and a default state is returned, so a
        // caller's ASSERT_TRUE(state.job) then stops the test.
        if (found == all.rend()) {
            ADD_FAILURE() << "no state of request 1";
            return {};
        }
        return *found;
    }

    // A second local node, node-b, keeping its drive C: in C:\cluster\node-b\c.
    std::string nodeB(const std::string& relative)
    {
        // The node file is written only on the first call; later calls just map the path.
        if (!exists("mox/nodes/node-b")) {
            write("mox/nodes/node-b", "Drive C=" + hostC("cluster/node-b/c") + "\r\n");
            // Gives node-b's drive folder a file, so the folder exists on the host before any job
            // targets it.
            write("cluster/node-b/c/.keep", "");
        }
        return hostC("cluster/node-b/c/" + relative);
    }

    // Moves node-a's C:\src to C:\dst\src of node-b (made first), with the "Overwrite" value given
    // ("" for none); gives the message it was answered with.
    std::string moveSrcToB(const std::string& overwrite = "")
    {
        // C:\dst must exist on node-b, so C:\dst\src names a new folder inside an existing one.
        writeHost(nodeB("dst/.keep"), "");
        testsupport::Entries entries{{"FromName", "node-a"},
                                     {"FromPath", "C:\\src"},
                                     {"ToName", "node-b"},
                                     {"ToPath", "C:\\dst\\src"}};
        // With an empty value no Overwrite entry is sent at all, which is the "no choice" case.
        if (!overwrite.empty())
            entries.emplace_back("Overwrite", overwrite);
        // moxAction goes last, after every other entry, as in every request this file sends.
        entries.emplace_back("moxAction", "Move");
        return ask(entries);
    }

    // Only the last component of each name is tested, so a partial file or staging folder is
    // caught at any depth.
    static bool anyPartialIn(const std::vector<std::string>& names)
    {
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return engine::PartialFiles::isPartialName(fs::path(name).filename().string());
        });
    }
};

TEST_F(FolderJobTest, ANewFolderArrivesWholeWithItsTimes)
{
    // A copy on the same node into C:\copy, which does not exist yet.
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\copy"},
                   {"moxAction", "Copy"}}),
              "");

    // The same names at every depth, the empty folder's .keep included.
    EXPECT_EQ(namesBelow(nodeA("copy")), namesBelow(nodeA("src")));
    EXPECT_EQ(readHost(nodeA("copy/sub/deeper/c.txt")), "charlie");
    EXPECT_EQ(modifiedOf(nodeA("copy/a.txt")), 1'700'000'000);
    // src has 7 names below it (a.txt, empty, empty/.keep, sub, sub/b.txt, sub/deeper,
    // sub/deeper/c.txt). The root must hold 2*7+3 = 17 names: both trees plus three names beside
    // them, among them src and copy. Any staging entry left behind would change that count.
    EXPECT_EQ(namesBelow(nodeA("")).size(), 2 * namesBelow(nodeA("src")).size() + 3) << "no staging left";
}

TEST_F(FolderJobTest, SeveralSourcesGoIntoAFolderThatStandsUnderTheirOwnNames)
{
    // dest already exists and holds a file of its own. The sources therefore go inside it under
    // their own names, and other.txt must be kept.
    writeHost(nodeA("dest/other.txt"), "stays");
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src\\a.txt"},
                   {"FromPath2", "C:\\src\\sub"},
                   {"FromPath3", "C:\\src\\empty"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\dest"},
                   {"moxAction", "Copy"}}),
              "");

    EXPECT_EQ(treeOf(nodeA("dest")), (std::map<std::string, std::string>{{"a.txt", "alpha"},
                                                                         {"empty", "<folder>"},
                                                                         {"empty/.keep", ""},
                                                                         {"other.txt", "stays"},
                                                                         {"sub", "<folder>"},
                                                                         {"sub/b.txt", "bravo!"},
                                                                         {"sub/deeper", "<folder>"},
                                                                         {"sub/deeper/c.txt", "charlie"}}));
    const protocol::RequestState state = stateOfRequest();
    EXPECT_EQ(state.phase, protocol::RequestPhase::Done);
    ASSERT_TRUE(state.job);
    // Four files were copied: a.txt, b.txt, c.txt and empty/.keep. Folders are not counted here.
    EXPECT_EQ(state.job->copied, 4u);
    EXPECT_EQ(state.job->identical + state.job->skipped + state.job->refused + state.job->failed, 0u);
    // Once the job is done, the record of partial files is empty.
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// C:\p against C:\t\p, which holds an identical file, an older and a newer differing one and a file
// where the source has a folder; new.txt is new.
class FolderPlanTest : public FolderJobTest
{
  public:
    // Plants the conflict layout once per test; EachChoiceLeavesTheFilesItSays plants again before
    // each of its cases.
    FolderPlanTest() { plant(); }

    // The fixture's files as they were, times included.
    void plant()
    {
        // The target tree is removed so a replant starts from the planted state. The source files
        // under p are simply overwritten.
        fs::remove_all(nodeA("t"));
        // Writes one relative path under both p and t/p, each side with its own bytes and
        // modification time.
        const auto both = [&](const std::string& path, const std::string& source, long long sourceTime,
                              const std::string& target, long long targetTime) {
            writeHost(nodeA("p/" + path), source);
            setModified(nodeA("p/" + path), sourceTime);
            writeHost(nodeA("t/p/" + path), target);
            setModified(nodeA("t/p/" + path), targetTime);
        };
        // Equal bytes and times make this an identical file, neither copied nor a conflict.
        both("same.txt", "same", 1'600'000'000, "same", 1'600'000'000);
        // The source is newer than the target, so the "Older" choice replaces this target.
        both("older.txt", "new bytes", 1'600'000'000, "old", 1'500'000'000);
        // The target is newer than the source, so "Older" keeps it.
        both("newer.txt", "source", 1'600'000'000, "target's own", 1'700'000'000);
        // The source has a folder where the target has a file: the clash case.
        writeHost(nodeA("p/clash/x.txt"), "under a folder");
        writeHost(nodeA("t/p/clash"), "a file");
        // Exists only at the source, so it never conflicts.
        writeHost(nodeA("p/new.txt"), "fresh");
    }

    // Copies C:\p onto C:\t\p on node-a, adding Overwrite only when the value is not empty.
    std::string copyWith(const std::string& overwrite)
    {
        testsupport::Entries entries{
            {"FromName", "node-a"}, {"FromPath", "C:\\p"}, {"ToName", "node-a"}, {"ToPath", "C:\\t\\p"}};
        if (!overwrite.empty())
            entries.emplace_back("Overwrite", overwrite);
        entries.emplace_back("moxAction", "Copy");
        return ask(entries);
    }
};

TEST_F(FolderPlanTest, ConflictsWithoutAChoiceStopTheJobBeforeAnythingIsWritten)
{
    // Sending no Overwrite entry and sending "No" must behave the same.
    for (const std::string overwrite : {"", "No"}) {
        SCOPED_TRACE("Overwrite=" + overwrite);
        // A snapshot of the whole drive, so a write anywhere would show.
        const auto before = treeOf(nodeA(""));
        const std::string message = copyWith(overwrite);

        EXPECT_EQ(treeOf(nodeA("")), before) << "nothing changed on disk";
        // What lies below a clashing folder has nowhere to go: a conflict too.
        EXPECT_NE(message.find("4 targets exist"), std::string::npos) << message;
        for (const char* name : {"p/older.txt", "p/newer.txt", "p/clash"})
            EXPECT_NE(message.find(name), std::string::npos) << name << ": " << message;
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
        const protocol::RequestState state = stateOfRequest();
        EXPECT_EQ(state.phase, protocol::RequestPhase::Failed);
        ASSERT_TRUE(state.job);
        EXPECT_EQ(state.job->conflicts, 4u);
        // Sorted because the order in which the job names its conflicts is not under test.
        std::vector<std::string> named = state.job->firstConflicts;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named,
                  (std::vector<std::string>{"p/clash", "p/clash/x.txt", "p/newer.txt", "p/older.txt"}));
        // Nothing was copied: the job stopped before writing anything.
        EXPECT_EQ(state.job->copied, 0u);
    }
}

TEST_F(FolderPlanTest, EachChoiceLeavesTheFilesItSays)
{
    // Expected results per choice. Yes copies older, newer and new (3). Skip copies only new and
    // skips older and newer (1, 2). Older copies older and new and skips newer, whose target is
    // newer (2, 1).
    const struct
    {
        std::string overwrite, older, newer;
        std::uint64_t copied, skipped;
    } cases[] = {
        {"Yes", "new bytes", "source", 3, 0},
        {"Skip", "old", "target's own", 1, 2},
        {"Older", "new bytes", "target's own", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Overwrite=" + c.overwrite);
        // Each run changes t/p, so every case starts from a fresh plant.
        plant();
        const std::string message = copyWith(c.overwrite);

        EXPECT_EQ(readHost(nodeA("t/p/same.txt")), "same");
        EXPECT_EQ(readHost(nodeA("t/p/older.txt")), c.older);
        EXPECT_EQ(readHost(nodeA("t/p/newer.txt")), c.newer);
        EXPECT_EQ(readHost(nodeA("t/p/new.txt")), "fresh");
        // The clash is refused under every choice.
        EXPECT_EQ(readHost(nodeA("t/p/clash")), "a file") << "a clash is never replaced";
        EXPECT_FALSE(anyPartialIn(namesBelow(nodeA("t"))));
        const protocol::RequestState state = stateOfRequest();
        ASSERT_TRUE(state.job) << message;
        EXPECT_EQ(state.job->copied, c.copied) << message;
        // same.txt is identical under every choice.
        EXPECT_EQ(state.job->identical, 1u) << message;
        EXPECT_EQ(state.job->skipped, c.skipped) << message;
        EXPECT_EQ(state.job->refused, 2u) << message << ": the folder and its file";
        EXPECT_EQ(state.job->failed, 0u) << message;
        EXPECT_NE(message.find("2 refused"), std::string::npos) << message;
    }
}

TEST_F(FolderJobTest, AMoveWithinOneDriveIsARename)
{
    // The target folder must exist for the renames to land in it.
    writeHost(nodeA("elsewhere/.keep"), "");
    // Taken before the folder moves, to compare against the renamed folder.
    const auto srcBefore = treeOf(nodeA("src/sub"));
    const struct
    {
        std::string fromPath, toPath, hostFrom, hostTo;
    } cases[] = {
        {"C:\\src\\a.txt", "C:\\elsewhere\\moved.txt", "src/a.txt", "elsewhere/moved.txt"},
        {"C:\\src\\sub", "C:\\elsewhere\\sub", "src/sub", "elsewhere/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromPath);
        EXPECT_EQ(ask({{"FromName", "node-a"},
                       {"FromPath", c.fromPath},
                       {"ToName", "node-a"},
                       {"ToPath", c.toPath},
                       {"moxAction", "Move"}}),
                  "");
        // symlink_status checks the name itself, so the old place must be gone entirely, not
        // merely unreadable.
        EXPECT_FALSE(fs::exists(fs::symlink_status(nodeA(c.hostFrom))));
        EXPECT_TRUE(fs::exists(nodeA(c.hostTo)));
    }
    EXPECT_EQ(readHost(nodeA("elsewhere/moved.txt")), "alpha");
    // A rename keeps the modification time planted in the fixture.
    EXPECT_EQ(modifiedOf(nodeA("elsewhere/moved.txt")), 1'700'000'000);
    EXPECT_EQ(treeOf(nodeA("elsewhere/sub")), srcBefore);
}

// Several sources moved within one drive are renamed, each whose name is free in the target's folder:
// no byte is copied.
TEST_F(FolderJobTest, SeveralSourcesMovedWithinOneDriveAreRenamed)
{
    // Prepares the second request: elsewhere/sub will already exist when src/sub is moved there.
    writeHost(nodeA("elsewhere/sub/old.txt"), "stands");
    const auto subBefore = treeOf(nodeA("src/sub"));
    // TreeCreateNew is counted before and after the request; an unchanged count shows that no file
    // was created, so every source was renamed.
    const int created = m_faultyFiles.count(testsupport::Call::TreeCreateNew);
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src\\a.txt"},
                   {"FromPath2", "C:\\src\\empty"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\elsewhere"},
                   {"moxAction", "Move"}}),
              "");
    EXPECT_EQ(m_faultyFiles.count(testsupport::Call::TreeCreateNew), created) << "renamed, not copied";
    EXPECT_EQ(readHost(nodeA("elsewhere/a.txt")), "alpha");
    EXPECT_EQ(modifiedOf(nodeA("elsewhere/a.txt")), 1'700'000'000);
    EXPECT_TRUE(existsHost(nodeA("elsewhere/empty/.keep")));
    // a.txt and the empty folder have left src, and the rest is untouched.
    EXPECT_EQ(namesBelow(nodeA("src")),
              (std::vector<std::string>{"sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt"}));

    // A folder that stands at the target is merged by the job, the rest renamed.
    writeHost(nodeA("other/x.txt"), "x");
    // src/sub clashes with elsewhere/sub, so the job merges it. x.txt has a free name, so it is
    // renamed.
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src\\sub"},
                   {"FromPath2", "C:\\other\\x.txt"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\elsewhere"},
                   {"moxAction", "Move"}}),
              "");
    // The expected merge is src/sub's tree plus the old.txt that already stood there.
    auto merged = subBefore;
    merged["old.txt"] = "stands";
    EXPECT_EQ(treeOf(nodeA("elsewhere/sub")), merged);
    EXPECT_EQ(readHost(nodeA("elsewhere/x.txt")), "x");
    // After the merge, the source folder itself is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(nodeA("src/sub"))));
    EXPECT_FALSE(existsHost(nodeA("other/x.txt")));
}

TEST_F(FolderJobTest, AMoveToAnotherNodeDeletesTheSourceOnceTheTargetIsWhole)
{
    // Snapshot of the source, to compare with what arrives on node-b.
    const auto srcBefore = treeOf(nodeA("src"));
    EXPECT_EQ(moveSrcToB(), "");
    EXPECT_EQ(treeOf(nodeB("dst/src")), srcBefore);
    // The whole source tree is deleted, once the target matches it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(nodeA("src"))));
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// A file the move could not copy (a differing target left under Skip) stays at the source, and so does
// its folder; the rest goes.
TEST_F(FolderJobTest, AMoveKeepsTheSourceOfAFileItDidNotCopy)
{
    // A differing b.txt already stands at the target, so under Skip it is left as it is.
    writeHost(nodeB("dst/src/sub/b.txt"), "the target's own");
    const std::string message = moveSrcToB("Skip");
    EXPECT_EQ(readHost(nodeB("dst/src/sub/b.txt")), "the target's own");
    EXPECT_EQ(readHost(nodeB("dst/src/sub/deeper/c.txt")), "charlie");
    EXPECT_EQ(readHost(nodeB("dst/src/a.txt")), "alpha");
    EXPECT_EQ(readHost(nodeA("src/sub/b.txt")), "bravo!") << "its source stays";
    // The sources of the files that were copied are deleted.
    EXPECT_FALSE(existsHost(nodeA("src/a.txt"))) << message;
    EXPECT_FALSE(existsHost(nodeA("src/sub/deeper/c.txt"))) << message;
    const protocol::RequestState state = stateOfRequest();
    ASSERT_TRUE(state.job);
    // Three files were copied (a.txt, deeper/c.txt and empty/.keep), and b.txt was skipped.
    EXPECT_EQ(state.job->copied, 3u);
    EXPECT_EQ(state.job->skipped, 1u);
}

// A source file the move cannot delete stays, and the answer says so: the user asked for it gone.
TEST_F(FolderJobTest, AMoveSaysWhichSourcesItCouldNotDelete)
{
    // Only the removal of the tree path src/a.txt fails, as an Io failure with its own text. Every
    // other removal goes through.
    m_faultyFiles.fail(
        testsupport::Call::TreeRemove,
        platform::Failure(platform::FailureKind::Io, "Cannot remove a.txt: read-only medium", 30),
        [](const testsupport::CallSeen& call) {
            return call.treePath == platform::ConfinedTree::Path{"src", "a.txt"};
        });
    const std::string message = moveSrcToB();
    // Cleared before the checks, so nothing later in the test fails.
    m_faultyFiles.clear(testsupport::Call::TreeRemove);

    EXPECT_EQ(readHost(nodeB("dst/src/a.txt")), "alpha");
    // The copy reached node-b, but the source stays, because its removal failed.
    EXPECT_EQ(readHost(nodeA("src/a.txt")), "alpha");
    EXPECT_FALSE(existsHost(nodeA("src/sub/b.txt"))) << "the others go";
    EXPECT_NE(message.find("1 source could not be deleted"), std::string::npos) << message;
    // The failing source is named by its path below the drive, followed by the failure's text.
    EXPECT_NE(message.find("src/a.txt: "), std::string::npos) << message;
    EXPECT_NE(message.find("read-only medium"), std::string::npos) << message;
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "16") << message;
}

// A source named among several that lies in the target folder already is its own target: the move
// must not delete it as moved.
TEST_F(FolderJobTest, ASourceThatIsItsOwnTargetIsNeverDeleted)
{
    // The target folder is C:\src, and C:\src\a.txt already lies in it, so that source's target is
    // the source itself.
    writeHost(nodeA("other/x.txt"), "x");
    const std::string message = ask({{"FromName", "node-a"},
                                     {"FromPath", "C:\\other\\x.txt"},
                                     {"FromPath2", "C:\\src\\a.txt"},
                                     {"ToName", "node-a"},
                                     {"ToPath", "C:\\src"},
                                     {"moxAction", "Move"}});
    EXPECT_EQ(readHost(nodeA("src/a.txt")), "alpha") << message;
    // The answer names the source that is its own target by its full path.
    EXPECT_NE(message.find("C:\\src\\a.txt"), std::string::npos) << message;
    // The other source stays too: the request moved nothing.
    EXPECT_EQ(readHost(nodeA("other/x.txt")), "x") << "nothing moved";
}

// What came into the source folder or changed there after the job had read it is never deleted by
// the move: it was not copied.
TEST_F(FolderJobTest, AMoveKeepsWhatChangedAtTheSourceMeanwhile)
{
    // Latches, so the source is changed only once, on the first move of a staging folder into a
    // src target.
    bool changed = false;
    m_faultyFiles.before(testsupport::Call::TreeMove, [&](const testsupport::CallSeen& call) {
        // The staging folder moved into place: every file is copied by now.
        if (changed || call.treePath.empty() || call.treePath.back() != "src")
            return;
        changed = true;
        // A new file and a changed file appear at the source after the copy was made.
        writeHost(nodeA("src/sub/late.txt"), "came late");
        writeHost(nodeA("src/sub/deeper/c.txt"), "charlie, rewritten");
    });
    const std::string message = moveSrcToB();
    m_faultyFiles.clear(testsupport::Call::TreeMove);

    // Without this the hook never ran, and the test would prove nothing.
    ASSERT_TRUE(changed) << message;
    // The target keeps the bytes that were read before the change.
    EXPECT_EQ(readHost(nodeB("dst/src/sub/deeper/c.txt")), "charlie");
    EXPECT_EQ(readHost(nodeA("src/sub/late.txt")), "came late");
    EXPECT_EQ(readHost(nodeA("src/sub/deeper/c.txt")), "charlie, rewritten");
    EXPECT_FALSE(existsHost(nodeA("src/a.txt"))) << "the rest goes";
    EXPECT_FALSE(existsHost(nodeA("src/sub/b.txt")));
}

// A stop half way through a file: what stood at the target stands as it was, no staging folder and
// no partial file are left, the record of partial files is empty, and the request waits.
TEST_F(FolderJobTest, AStopHalfWayLeavesTheOlderVersionsAndNoStaging)
{
    // Three blocks plus 5 bytes, so each file takes four block writes.
    const std::string big(3 * engine::FileActions::BlockSize + 5, 'n');
    writeHost(nodeA("big/one.bin"), big);
    writeHost(nodeA("big/two.bin"), big);
    const struct
    {
        std::string what, toPath, hostFolder;
    } cases[] = {
        {"into a folder that holds older versions", "C:\\old\\big", "old"},
        {"into a new folder", "C:\\new\\big", "new"},
    };
    // "old" holds older versions of both files. "new" has only a .keep, so big will be a new
    // folder in it.
    writeHost(nodeA("old/big/one.bin"), "old one");
    writeHost(nodeA("old/big/two.bin"), "old two");
    writeHost(nodeA("new/.keep"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = treeOf(nodeA(c.hostFolder));
        // Sent directly rather than through ask, because this request is expected to still wait
        // after the stopped pass.
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", "node-a"},
                      {"FromPath", "C:\\big"},
                      {"ToName", "node-a"},
                      {"ToPath", c.toPath},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
        // The pass calls the predicate repeatedly and stops once it returns true, on the eighth
        // call.
        int asked = 0;
        // Half way through the second file's blocks.
        engine().pass([&] { return ++asked > 7; });
        EXPECT_GT(asked, 7) << "stopped";
        EXPECT_TRUE(requestWaits("1"));
        const auto after = treeOf(nodeA(c.hostFolder));
        // Each file after the stop is either as it was, wholly the new bytes, or a folder.
        for (const auto& [path, bytes] : after) {
            const auto was = before.find(path);
            EXPECT_TRUE((was != before.end() && was->second == bytes) || bytes == big || bytes == "<folder>")
                << path << " is neither as it was nor whole";
        }
        // Nothing that stood before the stop may be gone.
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(after.count(path)) << path << " went";
        EXPECT_FALSE(anyPartialIn(namesBelow(nodeA(c.hostFolder))));
        EXPECT_EQ(read("mox/mox-engine.partials"), "");
        // One more pass finishes the waiting request.
        pass();
        EXPECT_FALSE(requestWaits("1")) << "done by the next pass";
        EXPECT_TRUE(readHost(nodeA(c.hostFolder + "/big/two.bin")) == big);
    }
}

// A staging folder a killed engine left, recorded as the engine records it, goes at the next start.
TEST_F(FolderJobTest, AStagingFolderLeftByAKilledEngineGoesAtTheNextStart)
{
    // The staging name the engine gives a target named "gone". It holds one cut file and one whole
    // file.
    const std::string staging = engine::PartialFiles::partialName("gone", 0);
    writeHost(nodeA("t/" + staging + "/half.bin"), "cut sh");
    writeHost(nodeA("t/" + staging + "/sub/whole.bin"), "whole");
    // A user's file beside the staging folder must survive the cleanup.
    writeHost(nodeA("t/kept.txt"), "a user's file");
    // The record holds one entry, written as Node, Partial and Target lines, CRLF-ended.
    write("mox/mox-engine.partials",
          "Node=node-a\r\nPartial=C:\\t\\" + staging + "\r\nTarget=C:\\t\\gone\r\n");
    // Calling engine() brings the engine up, and its start reads the record and cleans up.
    engine();

    EXPECT_EQ(namesBelow(nodeA("t")), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// Links inside a copied folder are never followed: left out, counted, and said.
TEST_F(FolderJobTest, LinksInsideACopiedFolderAreLeftOutAndCounted)
{
    // Skipped where the host cannot make links.
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    // Lies outside node-a's drive folder.
    write("outside/secret.txt", "beyond the drive");
    // Three links: one to a file, one to a folder inside src, and one from inside sub to a folder
    // outside the drive.
    ASSERT_TRUE(testsupport::makeLink(nodeA("src/a.txt"), nodeA("src/to-file"), false));
    ASSERT_TRUE(testsupport::makeLink(nodeA("src/sub"), nodeA("src/to-folder"), true));
    ASSERT_TRUE(testsupport::makeLink(hostC("outside"), nodeA("src/sub/out"), true));
    const std::string message = ask({{"FromName", "node-a"},
                                     {"FromPath", "C:\\src"},
                                     {"ToName", "node-a"},
                                     {"ToPath", "C:\\copy"},
                                     {"moxAction", "Copy"}});

    // None of the three link names appears in the copy; only real files and folders are copied.
    EXPECT_EQ(namesBelow(nodeA("copy")),
              (std::vector<std::string>{"a.txt", "empty", "empty/.keep", "sub", "sub/b.txt", "sub/deeper",
                                        "sub/deeper/c.txt"}));
    EXPECT_NE(message.find("3 left out (symbolic links"), std::string::npos) << message;
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "64") << message;
    const protocol::RequestState state = stateOfRequest();
    ASSERT_TRUE(state.job);
    EXPECT_EQ(state.job->leftOut, 3u);
    // The four real files are still copied.
    EXPECT_EQ(state.job->copied, 4u);
}

TEST_F(FolderJobTest, ADeleteOfSeveralEntriesRemovesEachAndRefreshesTheListing)
{
    // Never named for deletion, so it must outlive every case.
    writeHost(nodeA("src/stays.txt"), "stays");
    const struct
    {
        std::string what;
        testsupport::Entries paths;
        std::string failure; // in the message; "" for none
    } cases[] = {
        {"all there",
         {{"ToPath", "C:\\src\\a.txt"}, {"ToPath2", "C:\\src\\sub"}, {"ToPath3", "C:\\src\\empty"}},
         ""},
        {"one missing",
         {{"ToPath", "C:\\src\\a.txt"},
          {"ToPath2", "C:\\src\\nothere"},
          {"ToPath3", "C:\\src\\sub"},
          {"ToPath4", "C:\\src\\empty"}},
         "1 of 4 entries could not be deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten each case, because the previous case deleted them.
        writeHost(nodeA("src/a.txt"), "alpha");
        writeHost(nodeA("src/sub/deeper/c.txt"), "charlie");
        writeHost(nodeA("src/empty/.keep"), "");
        write("mox/ret", "");
        // A directory listing of C:\src first, so the return file holds a listing for the delete
        // to refresh.
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\src"},
                      {"moxAction", "Call_Directory"}});
        pass();
        ASSERT_NE(read("mox/ret").find("sub"), std::string::npos);
        // As the window marks a listing seen.
        write("mox/ret", read("mox/ret").replace(read("mox/ret").find("New=Yes"), 7, "New=No "));

        // Answered into the same return file, which now holds the listing marked seen. After the
        // delete, stays.txt must be its only entry, with New back at Yes.
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"}, {"ToName", "node-a"}};
        entries.insert(entries.end(), c.paths.begin(), c.paths.end());
        entries.emplace_back("moxAction", "Delete");
        request("1", entries);
        pass();

        EXPECT_EQ(namesBelow(nodeA("src")), std::vector<std::string>{"stays.txt"});
        EXPECT_EQ(returnedValue("File1"), "stays.txt");
        EXPECT_EQ(returnedValue("File2"), "");
        EXPECT_EQ(returnedValue("New"), "Yes");
        const std::string message = returnedValue("MSGBOX_Text");
        // The missing entry is named, and counted as one of the four.
        if (c.failure.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.failure), std::string::npos) << message;
            EXPECT_NE(message.find("nothere"), std::string::npos) << message;
        }
    }
}

// The states a job shows while it runs never go back, and end at its totals.
TEST_F(FolderJobTest, ProgressNeverGoesBackAndEndsAtTheTotals)
{
    // Two blocks plus 7 bytes, so each file takes three block writes.
    const std::uint64_t size = 2 * engine::FileActions::BlockSize + 7;
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        writeHost(nodeA(std::string("big/") + name), std::string(size, 'p'));
    // A 4-byte file in a subfolder, making four files in all.
    writeHost(nodeA("big/small/tiny.txt"), "tiny");
    const struct
    {
        std::string what, toPath;
        bool failing; // the second file written fails
    } cases[] = {
        {"into a new folder", "C:\\new", false},
        {"into a folder that stands", "C:\\old", false},
        {"into a new folder, a file failing", "C:\\new", true},
        {"into a folder that stands, a file failing", "C:\\old", true},
    };
    // Each reading of the clock moves it on by 1, so the throttle lets the engine write states
    // often during the job.
    m_clock.advanceOnEveryReading(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are rebuilt per case: "old" then holds an older one.bin, and "new" only a
        // .keep.
        fs::remove_all(nodeA("new"));
        fs::remove_all(nodeA("old"));
        writeHost(nodeA("new/.keep"), "");
        writeHost(nodeA("old/big/one.bin"), "an older one");
        std::vector<protocol::RequestState> seen;
        // Records each running state that already knows its byte total.
        const auto look = [&](const testsupport::CallSeen&) {
            for (const protocol::RequestState& state : states().requests) {
                if (state.phase == protocol::RequestPhase::Running && state.bytesTotal != 0)
                    seen.push_back(state);
            }
        };
        // Samples the states file before every write and every listing the job makes.
        m_faultyFiles.before(testsupport::Call::TreeWrite, look);
        m_faultyFiles.before(testsupport::Call::TreeList, look);
        int created = 0;
        // Only the second file the job creates fails.
        if (c.failing)
            m_faultyFiles.fail(
                testsupport::Call::TreeCreateNew,
                platform::Failure(platform::FailureKind::Io, "Cannot create: input/output error", 5),
                [&](const testsupport::CallSeen&) { return ++created == 2; });
        const std::string message = ask({{"FromName", "node-a"},
                                         {"FromPath", "C:\\big"},
                                         {"ToName", "node-a"},
                                         {"ToPath", c.toPath + "\\big"},
                                         {"Overwrite", "Yes"},
                                         {"moxAction", "Copy"}});
        m_faultyFiles.clear(testsupport::Call::TreeWrite);
        m_faultyFiles.clear(testsupport::Call::TreeList);
        m_faultyFiles.clear(testsupport::Call::TreeCreateNew);
        EXPECT_EQ(message.find("1 failed") != std::string::npos, c.failing) << message;
        // A job without a failure answers with no message.
        EXPECT_EQ(message.empty(), !c.failing) << message;

        // More than three samples are needed for the ordering checks to mean anything.
        ASSERT_GT(seen.size(), 3u);
        for (std::size_t n = 1; n < seen.size(); ++n) {
            EXPECT_GE(seen[n].bytesDone, seen[n - 1].bytesDone) << n;
            EXPECT_GE(seen[n].filesDone, seen[n - 1].filesDone) << n;
        }
        for (const protocol::RequestState& state : seen) {
            // The totals are fixed from the start: 3*size + 4 bytes in 4 files.
            EXPECT_EQ(state.bytesTotal, 3 * size + 4);
            EXPECT_EQ(state.filesTotal, 4u);
            EXPECT_LE(state.bytesDone, state.bytesTotal);
        }
        // The job ends at its totals even when a file failed, so that file counts as done.
        EXPECT_EQ(seen.back().bytesDone, 3 * size + 4);
        EXPECT_EQ(seen.back().filesDone, 4u);
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const protocol::RequestState& state) {
            return state.currentFile == "big/two.bin";
        })) << "the file being copied shown by its path below the target's folder";
    }
}

// A cancel through the cancel file half way: the request goes, every older version stays, no staging.
TEST_F(FolderJobTest, ACancelHalfWayLeavesTheOlderVersions)
{
    const std::string big(3 * engine::FileActions::BlockSize + 5, 'n');
    writeHost(nodeA("big/one.bin"), big);
    writeHost(nodeA("big/two.bin"), big);
    writeHost(nodeA("old/big/one.bin"), "old one");
    writeHost(nodeA("old/big/two.bin"), "old two");
    writeHost(nodeA("new/.keep"), "");
    // The clock moves on each reading, so running states reach the states file while the job
    // writes.
    m_clock.advanceOnEveryReading(1);
    for (const std::string folder : {"old", "new"}) {
        SCOPED_TRACE(folder);
        const auto before = treeOf(nodeA(folder));
        bool cancelled = false;
        // From the fifth write on, the hook writes a cancel for every running request into the
        // cancel file, and it does so only once.
        m_faultyFiles.before(testsupport::Call::TreeWrite, [&](const testsupport::CallSeen&) {
            if (cancelled || m_faultyFiles.count(testsupport::Call::TreeWrite) < 5)
                return;
            cancelled = true;
            for (const protocol::RequestState& state : states().requests) {
                if (state.phase == protocol::RequestPhase::Running)
                    protocol::requestCancel(m_data, "C:\\mox\\mox-engine.cancel", state.id);
            }
        });
        // Counts reset, so the threshold of five counts only this job's writes.
        m_faultyFiles.resetCounts();
        ask({{"FromName", "node-a"},
             {"FromPath", "C:\\big"},
             {"ToName", "node-a"},
             {"ToPath", "C:\\" + folder + "\\big"},
             {"Overwrite", "Yes"},
             {"moxAction", "Copy"}});
        m_faultyFiles.clear(testsupport::Call::TreeWrite);

        EXPECT_TRUE(cancelled);
        EXPECT_EQ(stateOfRequest().phase, protocol::RequestPhase::Cancelled);
        const auto after = treeOf(nodeA(folder));
        for (const auto& [path, bytes] : after) {
            const auto was = before.find(path);
            EXPECT_TRUE((was != before.end() && was->second == bytes) || bytes == big || bytes == "<folder>")
                << path << " is neither as it was nor whole";
        }
        // A cancelled copy into a new folder leaves no trace. Into "old", the file not yet written
        // keeps its older version.
        if (folder == "new")
            EXPECT_EQ(after, before) << "nothing of the new folder";
        else
            EXPECT_EQ(readHost(nodeA("old/big/two.bin")), "old two");
        EXPECT_FALSE(anyPartialIn(namesBelow(nodeA(folder))));
        EXPECT_EQ(read("mox/mox-engine.partials"), "");
    }
}

// Small files give no block to stop between: the job looks for a stop before each file, into a new
// folder as into one that stands.
TEST_F(FolderJobTest, AStopIsSeenBetweenSmallFiles)
{
    // Twenty files far smaller than a block, so only the between-file check can stop the job.
    for (int n = 0; n < 20; ++n)
        writeHost(nodeA("many/f" + std::to_string(n) + ".txt"), "small " + std::to_string(n));
    // One older version, so the "old" case copies into a folder that stands.
    writeHost(nodeA("old/many/f0.txt"), "older");
    writeHost(nodeA("new/.keep"), "");
    for (const std::string toPath : {"C:\\new\\many", "C:\\old\\many"}) {
        SCOPED_TRACE(toPath);
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", "node-a"},
                      {"FromPath", "C:\\many"},
                      {"ToName", "node-a"},
                      {"ToPath", toPath},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
        bool stopped = false;
        int madeAfterStop = 0;
        // Counts files created after the stop was asked for.
        m_faultyFiles.before(testsupport::Call::TreeCreateNew, [&](const testsupport::CallSeen&) {
            if (stopped)
                ++madeAfterStop;
        });
        const int before = m_faultyFiles.count(testsupport::Call::TreeCreateNew);
        // The predicate latches true once more than three files were created during this pass.
        engine().pass([&] {
            return stopped = stopped || m_faultyFiles.count(testsupport::Call::TreeCreateNew) > before + 3;
        });
        m_faultyFiles.clear(testsupport::Call::TreeCreateNew);

        EXPECT_TRUE(stopped);
        // At most one file may be created after the stop.
        EXPECT_LE(madeAfterStop, 1) << "files written after the stop was asked for";
        EXPECT_TRUE(requestWaits("1"));
        EXPECT_FALSE(anyPartialIn(namesBelow(nodeA(""))));
        EXPECT_EQ(read("mox/mox-engine.partials"), "");
        // The next pass finishes the request.
        pass();
        EXPECT_FALSE(requestWaits("1"));
    }
}

} // namespace
} // namespace enginetest

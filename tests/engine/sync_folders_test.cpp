/*
 * Tests the engine's folder sync. engine::rowStillAsCompared is called directly with recorded and
 * present sides. Through SyncFoldersTest, a compare request on node-a's C:\left and C:\right is
 * followed by a sync request whose rows name what to copy or delete; the tests check the resulting
 * trees, the message answered and the job totals in the request state. The tests show that a sync
 * acts only on the compare of its own two folders, leaves rows changed since that compare,
 * replaces standing targets only when overwrite is chosen, makes empty folders only on request,
 * and keeps folders that hold entries the rows did not name. One test builds engine::SyncJob by
 * hand with progress hooks to check that progress stays within the sync's totals.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_config.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/node_path.h"
#include "engine/remote_actions.h"
#include "engine/sync_job.h"
#include "engine_fixture.h"
#include "protocol/request.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using protocol::CompareAction;
using protocol::CompareKind;
using protocol::CompareRow;
using protocol::CompareSide;

// Whether a row is carried out, by what the compare recorded and what stands now.
TEST(SyncRowCheckTest, ARowIsCarriedOutOnlyWhileItsEntriesAreAsCompared)
{
    // A file and a folder differ here only in the second flag and the size; missing is all
    // defaults.
    const CompareSide file{true, false, 100, 1'700'000'000};
    const CompareSide folder{true, true, 0, 1'700'000'000};
    const CompareSide missing{};
    // Each helper gives a side's present state: unchanged, one byte larger, or with its time moved
    // by some seconds.
    const auto now = [](CompareSide side) { return std::optional<CompareSide>(side); };
    const auto resized = [](CompareSide side) {
        side.size += 1;
        return std::optional<CompareSide>(side);
    };
    const auto touched = [](CompareSide side, long long seconds) {
        side.time += seconds;
        return std::optional<CompareSide>(side);
    };
    // An empty optional means no entry stands on that side now.
    const std::optional<CompareSide> none;
    struct Case
    {
        const char* what;
        CompareAction action;
        CompareRow recorded;
        std::optional<CompareSide> leftNow;
        std::optional<CompareSide> rightNow;
        bool carriedOut;
    };
    const Case cases[] = {
        {"unchanged, target missing",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         now(file),
         none,
         true},
        {"unchanged, target standing",
         CompareAction::CopyRight,
         {"a", CompareKind::NewerLeft, file, file},
         now(file),
         now(file),
         true},
        {"source within a second",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         touched(file, 1),
         none,
         true},
        {"source changed size",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         resized(file),
         none,
         false},
        {"source changed time",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         touched(file, 5),
         none,
         false},
        {"source gone",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         none,
         none,
         false},
        {"source now a folder",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         now(folder),
         none,
         false},
        {"target appeared",
         CompareAction::CopyRight,
         {"a", CompareKind::OnlyLeft, file, missing},
         now(file),
         now(file),
         false},
        {"target changed",
         CompareAction::CopyRight,
         {"a", CompareKind::NewerLeft, file, file},
         now(file),
         touched(file, 60),
         false},
        {"target gone",
         CompareAction::CopyRight,
         {"a", CompareKind::NewerLeft, file, file},
         now(file),
         none,
         false},
        {"folder unchanged",
         CompareAction::CopyRight,
         {"d", CompareKind::OnlyLeft, folder, missing},
         touched(folder, 60),
         none,
         true},
        {"the other way, source changed",
         CompareAction::CopyLeft,
         {"a", CompareKind::OnlyRight, missing, file},
         none,
         resized(file),
         false},
        {"the other way, unchanged",
         CompareAction::CopyLeft,
         {"a", CompareKind::OnlyRight, missing, file},
         none,
         now(file),
         true},
        {"a copy of a side the compare did not see",
         CompareAction::CopyLeft,
         {"a", CompareKind::OnlyLeft, file, missing},
         now(file),
         none,
         false},
        {"deletion unchanged",
         CompareAction::DeleteRight,
         {"a", CompareKind::OnlyRight, missing, file},
         none,
         now(file),
         true},
        {"deletion changed",
         CompareAction::DeleteRight,
         {"a", CompareKind::OnlyRight, missing, file},
         none,
         resized(file),
         false},
        {"deletion of what the compare did not see",
         CompareAction::DeleteLeft,
         {"a", CompareKind::OnlyRight, missing, file},
         now(file),
         now(file),
         false},
        {"nothing",
         CompareAction::Nothing,
         {"a", CompareKind::Identical, file, file},
         now(file),
         now(file),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are the action, the row as recorded at the compare, and the left and right
        // sides as they stand now.
        EXPECT_EQ(engine::rowStillAsCompared(c.action, c.recorded, c.leftNow, c.rightNow), c.carriedOut);
    }
}

// node-a holds C:\left and C:\right, compared by the test.
class SyncFoldersTest : public EngineTest
{
  public:
    // Writing a file and removing it leaves left and right as existing, empty folders.
    SyncFoldersTest()
    {
        writeHost(nodeA("left/.keep"), "");
        writeHost(nodeA("right/.keep"), "");
        fs::remove(nodeA("left/.keep"));
        fs::remove(nodeA("right/.keep"));
    }

    // The time is set after writing, so the file keeps it; by default it is 1'700'000'000.
    void file(const std::string& relative, const std::string& bytes, long long time = 1'700'000'000)
    {
        writeHost(nodeA(relative), bytes);
        setModified(nodeA(relative), time);
    }

    // The engine's compare of leftPath and C:\right as they stand.
    void compare(const std::string& leftPath = "C:\\left")
    {
        // The return file is emptied first, so values read afterwards come from this request's
        // answer only.
        write("mox/ret", "");
        request("1", protocol::requestEntries(protocol::compareFoldersRequest(
                         "C:\\mox\\ret", "node-a", leftPath, "node-a", "C:\\right", true, false)));
        pass();
        EXPECT_FALSE(requestWaits("1"));
        // On failure, the engine's message text is printed.
        EXPECT_EQ(returnedValue("CompareNew"), "Yes") << returnedValue("MSGBOX_Text");
    }

    // A sync of C:\left and C:\right with rows, carried out; gives the message it was answered with
    // ("" for none).
    std::string sync(std::vector<std::pair<CompareAction, std::string>> rows,
                     protocol::OverwriteChoice overwrite = protocol::OverwriteChoice::Refuse,
                     bool emptyFolders = true)
    {
        // syncRequests can split rows into several requests; these helpers expect all rows to fit
        // in one.
        const std::vector<protocol::Request> requests =
            protocol::syncRequests("C:\\mox\\ret", {"node-a", "C:\\left", "node-a", "C:\\right", overwrite,
                                                    emptyFolders, std::move(rows)});
        EXPECT_EQ(requests.size(), 1u);
        write("mox/ret", "");
        // Number 1 can be reused because each earlier request was checked to be gone from mox/in.
        request("1", protocol::requestEntries(requests.front()));
        pass();
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    // Every entry below a host folder by its "/"-joined path, with its bytes; folders as "<folder>".
    static std::map<std::string, std::string> treeOf(const std::string& hostFolder)
    {
        std::map<std::string, std::string> tree;
        // generic_string joins with "/" on every host. The map keeps paths sorted, so the trees
        // compare as wholes.
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
            tree[fs::relative(entry.path(), hostFolder).generic_string()] =
                entry.is_directory() ? "<folder>" : readHost(entry.path().string());
        return tree;
    }

    // The finished state of the sync, once the throttle lets the engine write it.
    protocol::RequestState stateOfSync()
    {
        // The sync ran last, so its state is the last of the states written.
        m_clock.advance(60);
        pass();
        const auto all = states().requests;
        if (all.empty()) {
            // With no state at all, the test fails and a default state is returned for the caller
            // to check.
            ADD_FAILURE() << "no state";
            return {};
        }
        return all.back();
    }
};

TEST_F(SyncFoldersTest, CopiesRightAndDeletionsRightLeaveTheRightAsTheRowsSaid)
{
    // a.txt gets its own time, so the copy can be shown to keep it.
    file("left/a.txt", "alpha", 1'700'000'100);
    file("left/sub/b.txt", "bravo");
    fs::create_directories(nodeA("left/empty"));
    file("left/same.txt", "same");
    file("right/same.txt", "same");
    file("right/old.txt", "old");
    file("right/gone/x.txt", "x");
    compare();

    // Sub-paths use backslashes. The folder gone is named before its file, yet both go, because a
    // folder is deleted once nothing stays in it.
    const std::string said = sync({{CompareAction::CopyRight, "a.txt"},
                                   {CompareAction::CopyRight, "sub"},
                                   {CompareAction::CopyRight, "sub\\b.txt"},
                                   {CompareAction::CopyRight, "empty"},
                                   {CompareAction::DeleteRight, "gone"},
                                   {CompareAction::DeleteRight, "gone\\x.txt"},
                                   {CompareAction::DeleteRight, "old.txt"}});

    EXPECT_EQ(said, "");
    EXPECT_EQ(treeOf(nodeA("right")), (std::map<std::string, std::string>{{"a.txt", "alpha"},
                                                                          {"empty", "<folder>"},
                                                                          {"same.txt", "same"},
                                                                          {"sub", "<folder>"},
                                                                          {"sub/b.txt", "bravo"}}));
    // The copy keeps the source's modification time.
    EXPECT_EQ(modifiedOf(nodeA("right/a.txt")), 1'700'000'100);
    // The five left entries are a.txt, sub, sub/b.txt, empty and same.txt.
    EXPECT_EQ(treeOf(nodeA("left")).size(), 5u) << "the left stays as it was";
    const protocol::RequestState state = stateOfSync();
    EXPECT_EQ(state.phase, protocol::RequestPhase::Done);
    ASSERT_TRUE(state.job);
    // copied counts files only: a.txt and sub/b.txt, not the folders sub and empty.
    EXPECT_EQ(state.job->copied, 2u);
    EXPECT_EQ(state.job->changed, 0u);
}

TEST_F(SyncFoldersTest, CopiesLeftGoIntoTheLeftFolder)
{
    file("right/deep/er/c.txt", "charlie", 1'700'000'200);
    file("right/d.txt", "delta");
    compare();

    // The rows name only the files; the folders deep and deep/er are made for them.
    EXPECT_EQ(sync({{CompareAction::CopyLeft, "deep\\er\\c.txt"}, {CompareAction::CopyLeft, "d.txt"}}), "");

    EXPECT_EQ(treeOf(nodeA("left")), (std::map<std::string, std::string>{{"d.txt", "delta"},
                                                                         {"deep", "<folder>"},
                                                                         {"deep/er", "<folder>"},
                                                                         {"deep/er/c.txt", "charlie"}}));
    EXPECT_EQ(modifiedOf(nodeA("left/deep/er/c.txt")), 1'700'000'200);
}

// A sync acts only on the compare of its own two folders.
TEST_F(SyncFoldersTest, FoldersNotComparedAreRefusedInWords)
{
    file("left/a.txt", "alpha");
    // The first round has no compare at all. The second has a compare of C:\elsewhere with
    // C:\right, which does not match C:\left.
    for (const bool comparedOthers : {false, true}) {
        SCOPED_TRACE(comparedOthers ? "another compare" : "no compare");
        if (comparedOthers) {
            fs::create_directories(nodeA("elsewhere"));
            compare("C:\\elsewhere");
        }

        const std::string said = sync({{CompareAction::CopyRight, "a.txt"}});

        EXPECT_NE(said.find("The folders were not compared: compare them again."), std::string::npos) << said;
        EXPECT_FALSE(existsHost(nodeA("right/a.txt")));
    }
}

// What changed since the compare is left as it is and named; the rest goes ahead.
TEST_F(SyncFoldersTest, RowsChangedSinceTheCompareAreRefusedAndNamed)
{
    file("left/grown.txt", "small");
    file("left/new.txt", "from the left");
    file("left/c.txt", "charlie");
    file("left/d.txt", "delta");
    file("right/d.txt", "delta", 1'600'000'000);
    compare();
    // Since the compare, grown.txt changed size, new.txt appeared on the right and right/d.txt got
    // a later time. never-compared.txt was never part of the compare; c.txt alone is as compared.
    file("left/grown.txt", "no longer small");
    file("right/new.txt", "written on the right since");
    file("right/d.txt", "delta, touched", 1'650'000'000);

    const std::string said = sync({{CompareAction::CopyRight, "grown.txt"},
                                   {CompareAction::CopyRight, "new.txt"},
                                   {CompareAction::CopyRight, "c.txt"},
                                   {CompareAction::CopyRight, "d.txt"},
                                   {CompareAction::CopyRight, "never-compared.txt"}},
                                  protocol::OverwriteChoice::Replace);

    // The changed rows are named in the order the rows were given.
    EXPECT_NE(said.find("4 rows left as they changed since the compare (grown.txt, new.txt, d.txt, "
                        "never-compared.txt)"),
              std::string::npos)
        << said;
    // Replace was chosen, yet d.txt and new.txt keep their right-hand bytes because their rows
    // were left.
    EXPECT_EQ(treeOf(nodeA("right")),
              (std::map<std::string, std::string>{{"c.txt", "charlie"},
                                                  {"d.txt", "delta, touched"},
                                                  {"new.txt", "written on the right since"}}));
    const protocol::RequestState state = stateOfSync();
    // The job counts as failed even though c.txt was copied.
    EXPECT_EQ(state.phase, protocol::RequestPhase::Failed);
    ASSERT_TRUE(state.job);
    EXPECT_EQ(state.job->changed, 4u);
    EXPECT_EQ(state.job->firstChanged,
              (std::vector<std::string>{"grown.txt", "new.txt", "d.txt", "never-compared.txt"}));
    EXPECT_EQ(state.job->copied, 1u);
}

TEST_F(SyncFoldersTest, ATargetThatStandsIsReplacedOnlyWithOverwrite)
{
    file("left/n.txt", "newer", 1'700'000'000);
    file("right/n.txt", "older", 1'600'000'000);
    compare();

    // The default overwrite choice is Refuse, so the standing n.txt is not replaced and counts as
    // one conflict.
    const std::string refused = sync({{CompareAction::CopyRight, "n.txt"}});

    EXPECT_NE(refused.find("exist"), std::string::npos) << refused;
    EXPECT_EQ(readHost(nodeA("right/n.txt")), "older");
    EXPECT_EQ(stateOfSync().job->conflicts, 1u);

    // No new compare is needed: the right side is unchanged, so the row is still as compared.
    EXPECT_EQ(sync({{CompareAction::CopyRight, "n.txt"}}, protocol::OverwriteChoice::Replace), "");
    EXPECT_EQ(readHost(nodeA("right/n.txt")), "newer");
}

TEST_F(SyncFoldersTest, EmptyFoldersAreMadeOnlyWhenTheUserChoseSo)
{
    fs::create_directories(nodeA("left/empty"));
    file("left/sub/b.txt", "bravo");
    compare();

    // emptyFolders is false: the empty folder is not made, but sub is made because it receives
    // b.txt.
    EXPECT_EQ(sync({{CompareAction::CopyRight, "empty"},
                    {CompareAction::CopyRight, "sub"},
                    {CompareAction::CopyRight, "sub\\b.txt"}},
                   protocol::OverwriteChoice::Refuse, false),
              "");

    EXPECT_EQ(treeOf(nodeA("right")),
              (std::map<std::string, std::string>{{"sub", "<folder>"}, {"sub/b.txt", "bravo"}}));
}

// A sync's progress runs over all its folders' copies within one total, never back.
TEST_F(SyncFoldersTest, ProgressCountsEveryFolderWithinTheSyncsTotals)
{
    // Three files of 3, 4 and 5 bytes give the totals of 3 files and 12 bytes checked below.
    file("left/a/one.txt", "one");
    file("left/b/two.txt", "two!");
    file("left/three.txt", "three");
    compare();
    const engine::EngineConfig config = engine::readEngineConfig(m_data);
    engine::NodeMap nodes(m_data, config);
    const engine::Node node = nodes.find("node-a");
    std::vector<engine::TransferProgress> seen;
    engine::FileActions actions;
    // The first hook always answers false. The second records every progress report the copies
    // give.
    actions.setHooks(
        {[] { return false; }, [&](const engine::TransferProgress& shown) { seen.push_back(shown); }});
    engine::StagingArea staging(m_data.services(), config.stagingPath());
    engine::RemoteActions remote(m_remoteLink, staging, actions, nullptr, m_clock, std::chrono::seconds(60));
    remote.setHooks(actions.hooks());
    protocol::Request request =
        protocol::syncRequests("C:\\mox\\ret", {"node-a",
                                                "C:\\left",
                                                "node-a",
                                                "C:\\right",
                                                protocol::OverwriteChoice::Refuse,
                                                true,
                                                {{CompareAction::CopyRight, "a\\one.txt"},
                                                 {CompareAction::CopyRight, "b\\two.txt"},
                                                 {CompareAction::CopyRight, "three.txt"}}})
            .front();
    // The compared rows are read from the compare data written by compare() above.
    const engine::SyncJob::Asked asked{nodes.locate(node, engine::parseNodePath("C:\\left")),
                                       nodes.locate(node, engine::parseNodePath("C:\\right")),
                                       request.overwrite,
                                       request.emptyFolders,
                                       request.syncRows,
                                       engine::comparedRowsFor(m_data, "C:\\mox\\mox-compare.dat", request)};

    const engine::Answer answer = engine::SyncJob(actions, remote, config.listingBounds).run(asked, "Sync");

    EXPECT_EQ(answer.outcome, engine::Outcome::Done);
    ASSERT_FALSE(seen.empty());
    // A default TransferProgress is the starting point, so the first report is only checked
    // against zero.
    engine::TransferProgress last;
    for (const engine::TransferProgress& shown : seen) {
        EXPECT_EQ(shown.filesTotal, 3u);
        EXPECT_EQ(shown.bytesTotal, 12u);
        // Done counts never go back between reports, even when a new folder's copies start.
        EXPECT_GE(shown.filesDone, last.filesDone);
        EXPECT_GE(shown.bytesDone, last.bytesDone);
        last = shown;
    }
    EXPECT_EQ(last.filesDone, 3u);
    EXPECT_EQ(last.bytesDone, 12u);
}

// A folder goes only once nothing stays in it: what the rows did not name is never deleted with it.
TEST_F(SyncFoldersTest, AFolderThatKeepsEntriesTheRowsDidNotNameStays)
{
    // keep.txt is named by no row, so the folder gone stays with it while x.txt is deleted.
    file("right/gone/x.txt", "x");
    file("right/gone/keep.txt", "keep");
    compare();

    const std::string said =
        sync({{CompareAction::DeleteRight, "gone"}, {CompareAction::DeleteRight, "gone\\x.txt"}});

    EXPECT_NE(said.find("gone: the folder is not empty and stays"), std::string::npos) << said;
    EXPECT_EQ(treeOf(nodeA("right")),
              (std::map<std::string, std::string>{{"gone", "<folder>"}, {"gone/keep.txt", "keep"}}));
}

} // namespace
} // namespace enginetest

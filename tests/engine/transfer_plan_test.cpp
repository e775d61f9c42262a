/*
 * Tests engine::makePlan, which matches a source and a target tree item by item into a kind and a
 * step under each OverwriteChoice. It also tests the two walkers that make such trees:
 * engine::remoteTree from listing entries, and engine::walkLocalTree over a platform::ConfinedTree
 * on a test drive C:. Plans are rendered as one line of text by described and their totals by
 * countsOf, so each case compares in a single assertion. The local walk tests run under both tree
 * resolutions. They check that links, other kinds of file, names no listing carries, entry bounds,
 * depth, a top that is no folder and stop requests are counted or refused.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/partial_files.h"
#include "engine/request_failure.h"
#include "engine/transfer_plan.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "protocol/listable_name.h"
#include "tests/support/drive_c.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/fifos.h"
#include "tests/support/host_helpers.h"

namespace {

namespace fs = std::filesystem;
using engine::PlanKind;
using engine::PlanStep;
using engine::TransferPlan;
using engine::TreeItem;
using engine::WalkedTree;
using protocol::OverwriteChoice;

// A file item with the given size and modified seconds; the last field stays empty.
TreeItem file(const std::string& path, std::uint64_t size, std::int64_t seconds)
{
    return TreeItem{path, false, size, seconds, std::nullopt};
}

TreeItem folder(const std::string& path)
{
    // Folders all get size 0 and the fixed time 1'000.
    return TreeItem{path, true, 0, 1'000, std::nullopt};
}

const char* kindName(PlanKind kind)
{
    switch (kind) {
    case PlanKind::New:
        return "New";
    case PlanKind::Identical:
        return "Identical";
    case PlanKind::Differs:
        return "Differs";
    case PlanKind::TargetOnly:
        return "TargetOnly";
    case PlanKind::Clash:
        return "Clash";
    }
    // "?" is returned only for a value outside the enum.
    return "?";
}

const char* stepName(PlanStep step)
{
    switch (step) {
    case PlanStep::Copy:
        return "Copy";
    case PlanStep::Replace:
        return "Replace";
    case PlanStep::Leave:
        return "Leave";
    }
    return "?";
}

// "path Kind Step" per item, and ">target path" where the step writes elsewhere than the path.
std::string described(const TransferPlan& plan)
{
    std::string text;
    for (const engine::PlannedItem& item : plan.items) {
        // TargetOnly items have no source, so they are named by the target's path.
        const std::string& path = item.source ? item.source->path : item.target->path;
        if (!text.empty())
            text += "; ";
        text += path + " " + kindName(item.kind) + " " + stepName(item.step);
        // For example "Docs/new.txt New Copy >DOCS/new.txt" when the target folder's case is kept.
        if (item.targetPath != path)
            text += " >" + item.targetPath;
    }
    return text;
}

// The fields follow the plan's totals in the order countsOf fills them, and the defaulted ==
// compares every field.
struct Counts
{
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::size_t identical = 0;
    std::size_t skipped = 0;
    std::size_t refused = 0;
    std::size_t conflicts = 0;
    bool refusedWhole = false;

    bool operator==(const Counts&) const = default;
};

// gtest uses PrintTo to show a Counts value when an assertion fails.
void PrintTo(const Counts& c, std::ostream* out)
{
    *out << "files " << c.files << ", bytes " << c.bytes << ", identical " << c.identical << ", skipped "
         << c.skipped << ", refused " << c.refused << ", conflicts " << c.conflicts
         << (c.refusedWhole ? ", refused whole" : "");
}

Counts countsOf(const TransferPlan& plan)
{
    return {plan.filesToCopy, plan.bytesToCopy, plan.identical,   plan.skipped,
            plan.refused,     plan.conflicts,   plan.refusedWhole};
}

struct Outcome
{
    std::string items;
    Counts counts;
};

// Outcomes in the order of Choices.
constexpr std::array<OverwriteChoice, 4> Choices{OverwriteChoice::Refuse, OverwriteChoice::Replace,
                                                 OverwriteChoice::Skip, OverwriteChoice::Older};
using ByChoice = std::array<Outcome, 4>;

ByChoice same(const Outcome& outcome)
{
    return {outcome, outcome, outcome, outcome};
}

// Clashes: the same items under every choice; under No the job is refused whole, else they are left
// and counted refused.
ByChoice clashing(const std::string& items, Counts counts)
{
    // Under Refuse, the clash refuses the whole job instead of counting refused items.
    Counts whole = counts;
    whole.refused = 0;
    whole.refusedWhole = true;
    return {Outcome{items, whole}, Outcome{items, counts}, Outcome{items, counts}, Outcome{items, counts}};
}

TEST(TransferPlanTest, EachPathIsSortedAndStepsFollowTheOverwriteChoice)
{
    // One differing file of 10 bytes written at 100, against targets that differ as each case says.
    const auto differing = [](bool targetOlder) {
        // Counts read as files, bytes, identical, skipped, refused, conflicts, refused whole.
        // Replace copies the 10 bytes; Skip leaves the file and counts it skipped.
        const Outcome replaced{"a.txt Differs Replace", {1, 10, 0, 0, 0, 1, false}};
        const Outcome skipped{"a.txt Differs Leave", {0, 0, 0, 1, 0, 1, false}};
        // Refuse leaves the file and refuses the whole job. Older acts like Replace only when the
        // target is older, and like Skip otherwise. Every choice counts one conflict.
        return ByChoice{Outcome{"a.txt Differs Leave", {0, 0, 0, 0, 0, 1, true}}, replaced, skipped,
                        targetOlder ? replaced : skipped};
    };
    // The four case-ignoring outcomes share this prefix and differ only in Read.me's step and in
    // the counts.
    const std::string docs = "Docs Identical Leave >DOCS; Docs/Read.me Differs ";
    const struct
    {
        std::string what;
        std::vector<TreeItem> source, target;
        bool targetIgnoresCase;
        ByChoice outcomes;
        std::vector<std::string> firstConflicts;
    } cases[] = {
        {"new", {file("a.txt", 10, 100)}, {}, true, same({"a.txt New Copy", {1, 10, 0, 0, 0, 0, false}}), {}},
        {"identical",
         {file("a.txt", 10, 100)},
         {file("a.txt", 10, 100)},
         true,
         same({"a.txt Identical Leave", {0, 0, 1, 0, 0, 0, false}}),
         {}},
        {"differs by size",
         {file("a.txt", 10, 100)},
         {file("a.txt", 7, 100)},
         true,
         differing(false),
         {"a.txt"}},
        {"differs by time, target older",
         {file("a.txt", 10, 100)},
         {file("a.txt", 10, 50)},
         true,
         differing(true),
         {"a.txt"}},
        {"differs by time, target newer",
         {file("a.txt", 10, 100)},
         {file("a.txt", 10, 200)},
         true,
         differing(false),
         {"a.txt"}},
        {"target only",
         {file("a.txt", 10, 100)},
         {file("b.txt", 3, 100), folder("old"), file("old/c", 1, 1)},
         true,
         same({"a.txt New Copy; b.txt TargetOnly Leave; old TargetOnly Leave; old/c TargetOnly Leave",
               {1, 10, 0, 0, 0, 0, false}}),
         {}},
        {"a file where a folder stands",
         {file("x", 10, 100)},
         {folder("x"), file("x/in", 1, 1)},
         true,
         clashing("x Clash Leave; x/in TargetOnly Leave", {0, 0, 0, 0, 1, 1, false}),
         {"x"}},
        // What the folder holds has nowhere to go either; the file beside it is copied all the same.
        {"a folder where a file stands",
         {folder("x"), file("x/f", 10, 100), folder("x/sub"), file("x/sub/g", 5, 100), file("y", 2, 100)},
         {file("x", 3, 100)},
         true,
         clashing("x Clash Leave; x/f Clash Leave; x/sub Clash Leave; x/sub/g Clash Leave; y New Copy",
                  {1, 2, 0, 0, 4, 4, false}),
         {"x", "x/f", "x/sub", "x/sub/g"}},
        // The target's case is kept for what stands there and for what is made in its folders.
        {"names differing only in case, target ignoring case",
         {folder("Docs"), file("Docs/Read.me", 10, 100), file("Docs/new.txt", 4, 100)},
         {folder("DOCS"), file("DOCS/READ.ME", 10, 50)},
         true,
         {Outcome{docs + "Leave >DOCS/READ.ME; Docs/new.txt New Copy >DOCS/new.txt",
                  {1, 4, 0, 0, 0, 1, true}},
          Outcome{docs + "Replace >DOCS/READ.ME; Docs/new.txt New Copy >DOCS/new.txt",
                  {2, 14, 0, 0, 0, 1, false}},
          Outcome{docs + "Leave >DOCS/READ.ME; Docs/new.txt New Copy >DOCS/new.txt",
                  {1, 4, 0, 1, 0, 1, false}},
          Outcome{docs + "Replace >DOCS/READ.ME; Docs/new.txt New Copy >DOCS/new.txt",
                  {2, 14, 0, 0, 0, 1, false}}},
         {"Docs/Read.me"}},
        {"names differing only in case, target minding case",
         {folder("Docs"), file("Docs/Read.me", 10, 100), file("Docs/new.txt", 4, 100)},
         {folder("DOCS"), file("DOCS/READ.ME", 10, 50)},
         false,
         same({"Docs New Copy; Docs/Read.me New Copy; Docs/new.txt New Copy; DOCS TargetOnly Leave; "
               "DOCS/READ.ME TargetOnly Leave",
               {2, 14, 0, 0, 0, 0, false}}),
         {}},
        {"two sources differing only in case, target ignoring case",
         {file("a.txt", 10, 100), file("A.TXT", 20, 100)},
         {},
         true,
         clashing("a.txt New Copy; A.TXT Clash Leave", {1, 10, 0, 0, 1, 1, false}),
         {"A.TXT"}},
        {"two sources differing only in case, target minding case",
         {file("a.txt", 10, 100), file("A.TXT", 20, 100)},
         {},
         false,
         same({"a.txt New Copy; A.TXT New Copy", {2, 30, 0, 0, 0, 0, false}}),
         {}},
    };
    // Every case is planned under all four choices, and each failure names the case and the
    // choice.
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < Choices.size(); ++i) {
            const TransferPlan plan = engine::makePlan(c.source, c.target, Choices[i], c.targetIgnoresCase);
            const std::string where = c.what + ", Overwrite=" + protocol::overwriteName(Choices[i]);
            EXPECT_EQ(described(plan), c.outcomes[i].items) << where;
            EXPECT_EQ(countsOf(plan), c.outcomes[i].counts) << where;
            EXPECT_EQ(plan.firstConflicts, c.firstConflicts) << where;
        }
    }
}

TEST(TransferPlanTest, FirstConflictsKeepsTheFirstOnesAndCountsThemAll)
{
    std::vector<TreeItem> source;
    std::vector<TreeItem> target;
    std::vector<std::string> first;
    // Names f10 to f21 all have two digits, so their text order is the order in which they were
    // added.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(10 + i);
        source.push_back(file(name, 10, 100));
        target.push_back(file(name, 9, 100));
        // Only the first FirstConflictsKept names are expected, although all 12 files conflict.
        if (first.size() < TransferPlan::FirstConflictsKept)
            first.push_back(name);
    }
    // Each target is 9 bytes against 10, so every pair differs, and Refuse refuses the whole job.
    const TransferPlan plan = engine::makePlan(source, target, OverwriteChoice::Refuse, true);
    EXPECT_EQ(plan.conflicts, 12U);
    EXPECT_EQ(plan.firstConflicts, first);
    EXPECT_TRUE(plan.refusedWhole);
}

// --- A remote side's listing ----------------------------------------------------------------------

std::vector<std::string> describedItems(const WalkedTree& walked)
{
    std::vector<std::string> items;
    for (const TreeItem& item : walked.items)
        items.push_back(item.isDirectory ? item.path + "/" : item.path + " " + std::to_string(item.size));
    return items;
}

engine::ListingEntry listed(const std::string& name, bool isDirectory = false, bool nameLost = false)
{
    // Files are 7 bytes and folders 0; every entry has the time 100.
    return engine::ListingEntry{name, isDirectory, isDirectory ? 0U : 7U, 100, std::nullopt, nameLost};
}

TEST(RemoteTreeTest, FoldersComeBeforeWhatTheyHoldAndRefusedNamesAreCountedOnce)
{
    // Six names are left out: bad\name.txt, the folder ugly\dir (once, for itself and both entries
    // below it), the over-long name, b/\xff.txt, b/lost and trail=. The staging folder, what it
    // holds and the partial file are dropped without being counted.
    const std::vector<engine::ListingEntry> entries{
        listed("b/x.txt"),
        listed("bad\\name.txt"),
        // A folder no listing carries is counted once, whether it comes before what it holds or not.
        listed("ugly\\dir/inner.txt"),
        listed("ugly\\dir", true),
        listed("ugly\\dir/deeper/z"),
        listed("b/c/y"),
        listed(std::string(protocol::MaxNameBytes + 1, 'n')),
        listed("b/\xff.txt"),
        listed("b/lost", false, true),
        listed("trail="),
        listed("b/c", true),
        // The engine's own staging and partial files are left out without a word.
        listed(".b.mox-part", true),
        listed(".b.mox-part/x.txt"),
        listed("b/" + engine::PartialFiles::partialName("x.txt", 0)),
        listed(".hidden"),
        listed("a.txt"),
        listed("b", true),
    };
    // Folders come before what they hold, and b/c and its y come before b/x.txt.
    const std::vector<std::string> expected{".hidden 7", "a.txt 7", "b/", "b/c/", "b/c/y 7", "b/x.txt 7"};
    // In the order given and the other way round.
    for (const bool reversed : {false, true}) {
        std::vector<engine::ListingEntry> given = entries;
        if (reversed)
            std::reverse(given.begin(), given.end());
        const WalkedTree walked = engine::remoteTree(given);
        EXPECT_EQ(describedItems(walked), expected) << reversed;
        EXPECT_EQ(walked.namesLeftOut, 6U) << reversed;
        EXPECT_EQ(walked.linksLeftOut + walked.otherLeftOut, 0U) << reversed;
    }
}

// --- A local drive's tree -------------------------------------------------------------------------

// A drive C: whose folder tree\top is walked, beside tree\secret (inside the tree, outside the walk)
// and outside (beyond the tree), resolved both ways a tree resolves. Links are made where the host
// makes them; the tests that need them skip elsewhere.
class LocalWalkTest : public ::testing::TestWithParam<platform::TreeResolution>, public testsupport::DriveC
{
  public:
    LocalWalkTest()
    {
        write("tree/top/a.txt", "abc");
        write("tree/top/.hidden", "h");
        write("tree/top/sub/b.txt", "bbbbb");
        write("tree/top/sub/deeper/c.txt", "");
        fs::create_directories(hostC("tree/top/empty"));
        write("tree/secret/secret.txt", "secret");
        write("outside/victim.txt", "victim");
        // The tree is rooted at the host's tree folder and shown as C:, follows links on the way
        // to it, and resolves as the test parameter says.
        m_tree = m_faulty.openTree(hostC("tree"), "C:", platform::LinksOnTheWay::Followed, GetParam());
    }

    WalkedTree walk(
        const engine::ListingBounds& bounds = {},
        const std::function<bool()>& stopRequested = [] { return false; })
    {
        // The walk starts at top, shown as C:\top; by default it has no bounds and is never asked
        // to stop.
        return engine::walkLocalTree(*m_tree, {"top"}, "C:\\top", bounds, stopRequested);
    }
    static void link(const std::string& target, const std::string& link, bool directory = false)
    {
        ASSERT_TRUE(testsupport::makeLink(target, link, directory)) << link;
    }

    // What the plain fixture gives.
    const std::vector<std::string> m_everything{
        ".hidden 1", "a.txt 3", "empty/", "sub/", "sub/b.txt 5", "sub/deeper/", "sub/deeper/c.txt 0"};
    // The fault layer wraps the drive's file system, so tests can hook or fail its calls.
    testsupport::FaultFileSystem m_faulty{m_files};
    std::unique_ptr<platform::ConfinedTree> m_tree;
};

INSTANTIATE_TEST_SUITE_P(Resolutions, LocalWalkTest,
                         ::testing::Values(platform::TreeResolution::Best,
                                           platform::TreeResolution::WalkComponents));

TEST_P(LocalWalkTest, EveryFolderComesBeforeWhatItHoldsAndNamesNoListingCarriesAreCounted)
{
    testsupport::setModifiedAt(hostC("tree/top/a.txt"), 1'600'000'000);
    write("tree/top/end=", "x");
    write("tree/top/sub/" + engine::PartialFiles::partialName("b.txt", 0), "part");
    write("tree/top/.old.mox-part/inside.txt", "staged");
    // end= is refused on every host. The partial file and the staging folder .old.mox-part are
    // left out without being counted.
    std::size_t refusedNames = 1;
    if (!testsupport::windowsHost) { // names Windows keeps none of
        write("tree/top/\xff.bin", "x");
        write("tree/top/back\\slash", "x");
        refusedNames += 2;
    }
    const WalkedTree walked = walk();
    EXPECT_EQ(describedItems(walked), m_everything);
    EXPECT_EQ(walked.namesLeftOut, refusedNames);
    EXPECT_EQ(walked.linksLeftOut + walked.otherLeftOut, 0U);
    // a.txt is second, after .hidden, and keeps the time set on it.
    ASSERT_EQ(walked.items[1].path, "a.txt");
    EXPECT_EQ(walked.items[1].modifiedSeconds, 1'600'000'000);
}

TEST_P(LocalWalkTest, LinksAreCountedAndNeverFollowed)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    // Four links are made: to a file, to a folder in the walk, to a folder of the tree outside the
    // walk, and to a folder beyond the tree. Each is counted and none is entered, so the items
    // stay those of the plain fixture.
    link("a.txt", hostC("tree/top/file-link"));
    link("sub", hostC("tree/top/folder-link"), true);
    link("../../secret", hostC("tree/top/sub/in-tree"), true);
    link(hostC("outside"), hostC("tree/top/sub/out"), true);
    const WalkedTree walked = walk();
    EXPECT_EQ(describedItems(walked), m_everything);
    EXPECT_EQ(walked.linksLeftOut, 4U);
    EXPECT_EQ(walked.namesLeftOut + walked.otherLeftOut, 0U);
}

TEST_P(LocalWalkTest, OtherKindsOfFileAreCountedWithoutBeingOpened)
{
    // The fifo is counted as another kind of file, and the walk's items stay as without it.
    if (!testsupport::makeFifo(hostC("tree/top/sub/fifo")))
        GTEST_SKIP() << testsupport::NoFifos;
    const WalkedTree walked = walk();
    EXPECT_EQ(describedItems(walked), m_everything);
    EXPECT_EQ(walked.otherLeftOut, 1U);
}

TEST_P(LocalWalkTest, AFolderSwappedForALinkDuringTheWalkIsNeverEntered)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    const struct
    {
        std::string what, target;
    } cases[] = {{"a folder of the tree", "../secret"}, {"a folder beyond it", hostC("outside")}};
    for (const auto& c : cases) {
        bool swapped = false;
        // Its parent has been listed with sub a folder; sub is swapped before it is listed itself.
        m_faulty.before(testsupport::Call::TreeList, [&](const testsupport::CallSeen& call) {
            if (swapped || call.treePath != platform::ConfinedTree::Path{"top", "sub"})
                return;
            fs::rename(hostC("tree/top/sub"), hostC("tree/moved"));
            link(c.target, hostC("tree/top/sub"), true);
            swapped = true;
        });
        const WalkedTree walked = walk();
        EXPECT_TRUE(swapped) << c.what;
        // sub and all it held are missing, and the link that replaced it is counted.
        EXPECT_EQ(describedItems(walked), (std::vector<std::string>{".hidden 1", "a.txt 3", "empty/"}))
            << c.what;
        EXPECT_EQ(walked.linksLeftOut, 1U) << c.what;
        // The link is removed and sub put back, so the next case starts from the plain fixture.
        testsupport::removeLink(hostC("tree/top/sub"));
        fs::rename(hostC("tree/moved"), hostC("tree/top/sub"));
    }
}

TEST_P(LocalWalkTest, MoreEntriesThanTheBoundTakesAreRefusedInWords)
{
    // The fixture holds 7 entries in all, hidden ones included.
    const struct
    {
        std::size_t bound;
        bool refused;
    } cases[] = {{6, true}, {7, false}};
    for (const auto& c : cases) {
        std::string failure;
        try {
            walk(engine::ListingBounds{c.bound});
        } catch (const engine::RequestFailure& refused) {
            failure = refused.what();
        }
        EXPECT_EQ(!failure.empty(), c.refused) << c.bound;
        if (c.refused) {
            // The refusal names the walked folder as the user sees it.
            EXPECT_NE(failure.find("C:\\top"), std::string::npos) << failure;
        }
    }
}

TEST_P(LocalWalkTest, EntriesDeeperThanATreeIsDeletedAreRefused)
{
    platform::ConfinedTree::Path deepest{"top"};
    // Each level adds one folder d, so the deepest lies MaxRemovalDepth levels below top.
    for (int level = 0; level < platform::MaxRemovalDepth; ++level) {
        deepest.push_back("d");
        m_tree->makeDirectory(deepest);
    }
    // The deepest folder lies MaxRemovalDepth levels below the top, where a removal still reaches.
    EXPECT_EQ(walk().items.size(), m_everything.size() + platform::MaxRemovalDepth);
    deepest.push_back("below.txt");
    // One file a level deeper than a removal reaches makes the walk refuse the tree.
    m_tree->createNew(deepest, platform::NewFilePermissions)->finish(0, 0, platform::Flush::Skip);
    EXPECT_THROW(walk(), engine::RequestFailure);
    // Deleted here through the tree: the test's own file helpers on Windows reach no deeper than the
    // system's classic path length.
    m_tree->removeTree({"top", "d"}, [] { return false; });
}

TEST_P(LocalWalkTest, ATopThatIsNoFolderIsRefusedInWords)
{
    const struct
    {
        std::vector<std::string> path;
        std::string shown;
        bool needsLink;
    } cases[] = {{{"missing"}, "C:\\missing", false},
                 {{"top", "a.txt"}, "C:\\top\\a.txt", false},
                 {{"top-link"}, "C:\\top-link", true},
                 {{"top-link", "sub"}, "C:\\top-link\\sub", true}};
    // One link, top-link to top, serves both link cases; without links those cases are skipped.
    const bool links =
        testsupport::linksAvailable() && testsupport::makeLink("top", hostC("tree/top-link"), true);
    // The cases are a top that is missing, a file, a link, and a path through a link; each refusal
    // must name the path as shown.
    for (const auto& c : cases) {
        if (c.needsLink && !links)
            continue;
        std::string failure;
        try {
            engine::walkLocalTree(*m_tree, c.path, c.shown, {}, [] { return false; });
        } catch (const engine::RequestFailure& refused) {
            failure = refused.what();
        }
        EXPECT_NE(failure.find(c.shown), std::string::npos) << c.shown << ": " << failure;
    }
}

TEST_P(LocalWalkTest, AStopAskedForBetweenFoldersEndsTheWalk)
{
    // asked counts the stop checks, so the walk is stopped at the first check and then at the
    // second; both times it ends with WorkStopped.
    for (const int stopAt : {1, 2}) {
        int asked = 0;
        EXPECT_THROW(walk({}, [&] { return ++asked >= stopAt; }), engine::WorkStopped) << stopAt;
    }
}

} // namespace

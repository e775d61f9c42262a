/*
 * Tests the folder compare window: how Compare or the menu opens it with a folder compare request,
 * how the engine's answer is picked up on a poll tick, and how filters, direction and folding
 * decide the rows, actions and tally on show. A simulated answer is written into a compare
 * databank and named in the return databank, and one tick then fills the window. Synchronise is
 * driven through queued dialog answers, and the requests it writes are checked against
 * protocol::syncRequests built from the expected rows. A last test, with no window, checks which
 * actions a row may take.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "protocol/compare_rows.h"
#include "protocol/request.h"
#include "tests/support/listing_fixture.h"
#include "window/compare_model.h"
#include "window/compare_window.h"
#include "window/dialogs.h"
#include "window/display_text.h"

namespace {

using protocol::CompareAction;
using Lines = std::vector<std::string>;

// The return databank named in every request; answer() also flags the compare answer in it.
constexpr const char* ReturnFile = "C:\\MOX\\Return";
constexpr const char* CompareFile = "C:\\MOX\\mox-compare.dat";
// The base time every side carries unless a row gives it an offset, such as T + 100 for the newer
// side or T + 3600 for the one-hour row.
constexpr std::int64_t T = 1700000000;

// One side of a row as the engine writes it: a file's size and time, or a folder.
struct Side
{
    std::uint64_t size = 0;
    std::int64_t time = T;
    bool folder = false;
};

// A row of the simulated answer; a nullopt side means the entry exists only on the other side.
struct FixtureRow
{
    std::string path;
    std::string kind;
    std::optional<Side> left;
    std::optional<Side> right;
};

// A folder side: its size is never written into the databank, only its time and a Dir flag.
const Side folder{0, T, true};

// Every kind, a folder that clashes with a file, and a row inside a folder that is identical on
// both sides.
const std::vector<FixtureRow> fixture{
    {"a.txt", "OnlyLeft", Side{100}, std::nullopt},
    {"b.txt", "OnlyRight", std::nullopt, Side{200}},
    {"c.txt", "Identical", Side{10}, Side{10}},
    {"d.txt", "NewerLeft", Side{1000, T + 100}, Side{900}},
    {"e.txt", "NewerRight", Side{5}, Side{7, T + 100}},
    {"f.txt", "OneHour", Side{50, T + 3600}, Side{50}},
    {"g.txt", "SizeDiffers", Side{60}, Side{70}},
    {"h", "Clash", Side{3}, folder},
    {"sub", "Identical", folder, folder},
    {"sub\\x.txt", "OnlyLeft", Side{4096}, std::nullopt},
};

// Renders a request into the same text that takeRequests() returns, so expected and sent requests
// compare as strings.
std::string requestFile(const protocol::Request& request)
{
    return windowtest::requestText(protocol::requestEntries(request));
}

// The folder compare request expected for C:\work (or a folder under it) against C:\data on
// node-a.
std::string folderCompare(const std::string& localFolder)
{
    return requestFile(protocol::compareFoldersRequest(ReturnFile, "Desk One", localFolder, "node-a",
                                                       "C:\\data", true, false));
}

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

class CompareWindowTest : public windowtest::ListingTest
{
  protected:
    // The window with C:\work on show beside C:\data on node-a, LFilename emptied.
    void startWithFolders()
    {
        // local.txt and sub give the open cases a real file and a real folder to type into
        // LFilename.
        write("work/local.txt", "local");
        std::filesystem::create_directories(hostC("work/sub"));
        start();
        showListing("C:\\data", {{"r.txt", "1", "01.01.2000 00:00:00"}});
        type("LFilename", "");
    }

    // The engine's answer to the compare: the compare databank written with the databank library,
    // named in the return databank, then a poll tick.
    void answer(const std::vector<FixtureRow>& rows)
    {
        // Header keys of the compare databank; Rows carries the count that the numbered row keys
        // below run up to.
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"LeftNode", "Desk One"},
                                                              {"LeftPath", "C:\\work"},
                                                              {"RightNode", "node-a"},
                                                              {"RightPath", "C:\\data"},
                                                              {"Recursive", "Yes"},
                                                              {"Contents", "No"},
                                                              {"RequestId", ""},
                                                              {"LeftOut", "0"},
                                                              {"Rows", std::to_string(rows.size())}})
            m_data.Set(CompareFile, key, value);
        // Rows are numbered from 1, so the first row's keys are Path1, Kind1 and so on.
        for (std::size_t n = 1; n <= rows.size(); ++n) {
            const std::string number = std::to_string(n);
            const FixtureRow& row = rows[n - 1];
            m_data.Set(CompareFile, "Path" + number, row.path);
            m_data.Set(CompareFile, "Kind" + number, row.kind);
            // For each present side a file writes Size and Time, and a folder writes Time and
            // Dir=Yes with no Size; for the "h" row that is LeftSize8=3, LeftTime8, RightTime8 and
            // RightDir8=Yes.
            for (const auto& [stem, side] : {std::pair{"Left", row.left}, std::pair{"Right", row.right}}) {
                if (!side)
                    continue;
                if (!side->folder)
                    m_data.Set(CompareFile, stem + std::string("Size") + number, std::to_string(side->size));
                m_data.Set(CompareFile, stem + std::string("Time") + number, std::to_string(side->time));
                if (side->folder)
                    m_data.Set(CompareFile, stem + std::string("Dir") + number, "Yes");
            }
        }
        // Done is set only after every row is in, then the return databank points at the compare
        // databank and raises CompareNew, which the window takes on this tick.
        m_data.Set(CompareFile, "Done", "Yes");
        m_data.Set(ReturnFile, "CompareFile", CompareFile);
        m_data.Set(ReturnFile, "CompareNew", "Yes");
        tick();
    }

    // Compare with two folders on show, and the fixture's answer.
    window::CompareWindow& compared()
    {
        startWithFolders();
        click("Compare");
        // Drains the folder compare request that the click sent, so the tests' takeRequests()
        // calls see only what comes after.
        takeRequests();
        answer(fixture);
        return *compareWindow();
    }

    window::CompareWindow* compareWindow() const
    {
        // findChild gives nullptr when no compare window has been made, which CompareOpenTest
        // relies on.
        return m_window->findChild<window::CompareWindow*>("CompareWindow");
    }
    template <typename Control> Control* inCompare(const char* name) const
    {
        return compareWindow()->findChild<Control*>(QString::fromLatin1(name));
    }
    std::string compareText(const char* label) const
    {
        return window::bytesOf(inCompare<QLabel>(label)->text());
    }

    // The rows on show: "path Kind", or "path Action" with the action and whether it is checked.
    Lines shownRows(bool actions) const
    {
        const window::CompareModel& rows = compareWindow()->rows();
        Lines shown;
        for (int n = 0; n < rows.rowCount(); ++n) {
            // The path comes first and is followed by one space; callers split there, and no
            // fixture path contains a space.
            std::string line = rows.row(n).path + " ";
            if (actions)
                line += std::string(protocol::compareActionName(rows.action(n))) +
                        (rows.checked(n) ? " [x]" : "");
            else
                line += protocol::compareKindName(rows.row(n).kind);
            shown.push_back(line);
        }
        return shown;
    }
};

// What Compare sends: with two folders on show a compare of the folders, else the file compare's
// question (answered No here, so nothing goes).
struct OpenCase
{
    const char* name;
    std::string typed;          // LFilename's text
    bool pickRemoteFile;        // r.txt clicked first
    bool byMenu;                // Files > Compare folders (Ctrl+Shift+C) instead of the button
    std::string folderCompared; // empty: no folder compare
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompareOpenTest : public CompareWindowTest, public ::testing::WithParamInterface<OpenCase>
{
};

// Shows that the menu always compares the folders, while the button does so only when neither a
// remote file nor a local file name is picked.
TEST_P(CompareOpenTest, TwoFoldersOnShowSendCompareFolders)
{
    const OpenCase& c = GetParam();
    startWithFolders();
    if (c.pickRemoteFile)
        clickRemoteFile("r.txt");
    type("LFilename", c.typed);
    // Answers the file compare's question when a case falls back to it, so that no request goes.
    m_dialogs.setNextAnswer(window::button::No);

    if (c.byMenu)
        m_window->findChild<QAction*>("CompareFolders")->trigger();
    else
        click("Compare");

    // An empty folderCompared means the file compare ran instead: no request, no window, and only
    // its one question box.
    if (c.folderCompared.empty()) {
        EXPECT_EQ(takeRequests(), Lines{});
        EXPECT_EQ(compareWindow(), nullptr);
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        return;
    }
    // A folder compare shows no box and opens the window at once in its waiting state.
    EXPECT_EQ(takeRequests(), Lines{folderCompare(c.folderCompared)});
    EXPECT_TRUE(m_dialogs.shown().empty());
    ASSERT_NE(compareWindow(), nullptr);
    EXPECT_TRUE(compareWindow()->isVisible());
    EXPECT_EQ(compareText("CompareState"), "Comparing…");
}

// An empty name compares C:\work itself and a folder name compares that subfolder; on the menu the
// typed file and the picked remote file are both ignored.
INSTANTIATE_TEST_SUITE_P(Cases, CompareOpenTest,
                         ::testing::Values(OpenCase{"NameEmpty", "", false, false, "C:\\work"},
                                           OpenCase{"NameIsAFolder", "sub", false, false, "C:\\work\\sub"},
                                           OpenCase{"RemoteFilePicked", "", true, false, ""},
                                           OpenCase{"NameIsAFile", "local.txt", false, false, ""},
                                           OpenCase{"MenuWhateverIsPicked", "local.txt", true, true,
                                                    "C:\\work"}),
                         caseName<OpenCase>);

TEST_F(CompareWindowTest, TheAnswerFillsTheRowsWithTheirKindsOnce)
{
    window::CompareWindow& window = compared();

    // Differences only; the identical folder stands above the row beneath it.
    EXPECT_EQ(shownRows(false),
              (Lines{"a.txt OnlyLeft", "b.txt OnlyRight", "d.txt NewerLeft", "e.txt NewerRight",
                     "g.txt SizeDiffers", "h Clash", "sub Identical", "sub\\x.txt OnlyLeft"}));
    // The window resets the flag once it has taken the answer, which is why the later tick changes
    // nothing.
    EXPECT_EQ(m_data.Query(ReturnFile, "CompareNew"), "No");
    EXPECT_FALSE(window.awaiting());
    // Four rows copy right: a.txt 100 + d.txt 1000 + g.txt 60 + sub\x.txt 4096 = 5256 bytes, shown
    // with one decimal as 5.3 KB.
    EXPECT_EQ(compareText("CompareTally"), "4 to copy right, 5.3 KB");
    const window::CompareModel& rows = window.rows();
    // Row 7 is sub\x.txt: its left name is indented four spaces under its folder, and the right
    // name cell holds no value because the file exists only on the left.
    EXPECT_EQ(window::bytesOf(rows.data(rows.index(7, window::LeftNameColumn), Qt::DisplayRole).toString()),
              "    x.txt");
    EXPECT_FALSE(rows.data(rows.index(7, window::RightNameColumn), Qt::DisplayRole).isValid());

    // Showing one-hour rows brings f.txt in at row 4, between e.txt and g.txt, so row 4's kind and
    // tooltip below belong to f.txt.
    inCompare<QCheckBox>("ShowOneHour")->setChecked(true);
    const QString tip = rows.data(rows.index(4, window::ActionColumn), Qt::ToolTipRole).toString();
    EXPECT_EQ(window::bytesOf(rows.data(rows.index(4, 0), window::CompareModel::KindRole).toString()),
              "OneHour");
    EXPECT_TRUE(tip.contains(QStringLiteral("differs by one hour"), Qt::CaseInsensitive))
        << tip.toStdString();

    // Taken once: a tick without a new answer leaves the rows; Compare again asks anew.
    tick();
    EXPECT_EQ(rows.rowCount(), 9);
    QTest::mouseClick(inCompare<QPushButton>("CompareAgain"), Qt::LeftButton);
    EXPECT_EQ(takeRequests(), Lines{folderCompare("C:\\work")});
    EXPECT_EQ(compareText("CompareState"), "Comparing…");
    EXPECT_TRUE(window.awaiting());
}

// Which kinds the filter boxes show, the folders above a row shown coming along.
struct FilterCase
{
    const char* name;
    std::set<std::string> checked; // the filter boxes checked, all others not
    Lines paths;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompareFilterTest : public CompareWindowTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(CompareFilterTest, FiltersPickTheRowsOnShow)
{
    const FilterCase& c = GetParam();
    compared();
    // All six boxes are set in every case, so the default filter state does not leak into a case.
    for (const char* box :
         {"ShowOnlyLeft", "ShowOnlyRight", "ShowDiffers", "ShowOneHour", "ShowIdentical", "ShowClash"})
        inCompare<QCheckBox>(box)->setChecked(c.checked.contains(box));

    Lines paths;
    for (const std::string& line : shownRows(false))
        paths.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(paths, c.paths);
}

// OnlyLeftBringsItsFolder shows sub although it is Identical, because sub\x.txt is OnlyLeft;
// Identical shows sub for its own kind; Differs covers NewerLeft, NewerRight and SizeDiffers
// alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareFilterTest,
    ::testing::Values(FilterCase{"Differences",
                                 {"ShowOnlyLeft", "ShowOnlyRight", "ShowDiffers", "ShowClash"},
                                 {"a.txt", "b.txt", "d.txt", "e.txt", "g.txt", "h", "sub", "sub\\x.txt"}},
                      FilterCase{"Everything",
                                 {"ShowOnlyLeft", "ShowOnlyRight", "ShowDiffers", "ShowOneHour",
                                  "ShowIdentical", "ShowClash"},
                                 {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h", "sub",
                                  "sub\\x.txt"}},
                      FilterCase{"Nothing", {}, {}},
                      FilterCase{"OnlyLeftBringsItsFolder", {"ShowOnlyLeft"}, {"a.txt", "sub", "sub\\x.txt"}},
                      FilterCase{"Differs", {"ShowDiffers"}, {"d.txt", "e.txt", "g.txt"}},
                      FilterCase{"OneHour", {"ShowOneHour"}, {"f.txt"}},
                      FilterCase{"Identical", {"ShowIdentical"}, {"c.txt", "sub"}},
                      FilterCase{"Clash", {"ShowClash"}, {"h"}}),
    caseName<FilterCase>);

// The direction sets every row's action to its default, checked when it does something, and the
// status line counts them.
struct DirectionCase
{
    int direction; // the index in the Direction box
    Lines rows;
    std::string tally;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << "direction " << c.direction;
}

class CompareDirectionTest : public CompareWindowTest, public ::testing::WithParamInterface<DirectionCase>
{
};

TEST_P(CompareDirectionTest, DirectionSetsTheDefaultActions)
{
    const DirectionCase& c = GetParam();
    window::CompareWindow& window = compared();
    // b.txt's DeleteRight is gone in every case below, where b.txt shows its direction's default
    // instead.
    window.rows().setAction(1, CompareAction::DeleteRight); // the user's choice goes with the direction
    inCompare<QComboBox>("Direction")->setCurrentIndex(c.direction);
    // The window opens with direction 0's tally, and setting a combo box to the index it already
    // holds emits no change, so case 0 goes through index 2 and back to apply it.
    if (c.direction == 0) {
        // Back from another direction.
        inCompare<QComboBox>("Direction")->setCurrentIndex(2);
        inCompare<QComboBox>("Direction")->setCurrentIndex(0);
    }

    EXPECT_EQ(shownRows(true), c.rows);
    EXPECT_EQ(compareText("CompareTally"), c.tally);
}

// Left sizes copied right in case 0 sum to 5256 bytes (5.3 KB). Case 1 copies b.txt 200 + e.txt 7
// + g.txt 70 = 277 B left. Case 2 sends each newer side its way: 100 + 1000 + 4096 = 5196 bytes
// (5.2 KB) right and 200 + 7 = 207 B left, and it leaves g.txt with Nothing because neither side
// is newer. The Clash row and the folder take Nothing in all three.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareDirectionTest,
    ::testing::Values(
        DirectionCase{0,
                      {"a.txt CopyRight [x]", "b.txt Nothing", "d.txt CopyRight [x]", "e.txt Nothing",
                       "g.txt CopyRight [x]", "h Nothing", "sub Nothing", "sub\\x.txt CopyRight [x]"},
                      "4 to copy right, 5.3 KB"},
        DirectionCase{1,
                      {"a.txt Nothing", "b.txt CopyLeft [x]", "d.txt Nothing", "e.txt CopyLeft [x]",
                       "g.txt CopyLeft [x]", "h Nothing", "sub Nothing", "sub\\x.txt Nothing"},
                      "3 to copy left, 277 B"},
        DirectionCase{2,
                      {"a.txt CopyRight [x]", "b.txt CopyLeft [x]", "d.txt CopyRight [x]",
                       "e.txt CopyLeft [x]", "g.txt Nothing", "h Nothing", "sub Nothing",
                       "sub\\x.txt CopyRight [x]"},
                      "3 to copy right, 5.2 KB \xC2\xB7 2 to copy left, 207 B"}));

// Synchronise asks how many files each direction replaces and for the deletions, then sends the
// checked actions as jobs.
struct SyncCase
{
    const char* name;
    std::vector<int> answers; // to the questions, in order
    bool emptyFolders;
    const char* hidden; // a filter box unchecked before Synchronise, or none
    Lines questions;
    std::optional<protocol::SyncRows> sent; // none: nothing goes
};

void PrintTo(const SyncCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompareSyncTest : public CompareWindowTest, public ::testing::WithParamInterface<SyncCase>
{
};

// Two files on the right would be replaced, d.txt and g.txt; a.txt and sub\x.txt exist only on the
// left.
const std::string replaceQuestion = "Synchronising replaces 2 files on the right.\r\nReplace them? (No: "
                                    "leave them as they are and copy the rest.)";
// The one deletion is b.txt, which each case sets to DeleteRight.
const std::string deleteQuestion = "Delete 1 file or folder?\r\nThey are deleted for good.";

// Builds the expected sync description with the same nodes and folders that answer() writes into
// the header.
protocol::SyncRows syncRows(protocol::OverwriteChoice overwrite, bool emptyFolders,
                            std::vector<std::pair<CompareAction, std::string>> rows)
{
    protocol::SyncRows sync;
    sync.leftNode = "Desk One";
    sync.leftPath = "C:\\work";
    sync.rightNode = "node-a";
    sync.rightPath = "C:\\data";
    sync.overwrite = overwrite;
    sync.emptyFolders = emptyFolders;
    sync.rows = std::move(rows);
    return sync;
}

TEST_P(CompareSyncTest, TheQuestionsDecideTheRequestsWritten)
{
    const SyncCase& c = GetParam();
    window::CompareWindow& window = compared();
    // Row 1 is b.txt, which exists only on the right, so DeleteRight is one of its allowed
    // actions.
    window.rows().setAction(1, CompareAction::DeleteRight); // b.txt
    window.rows().setChecked(4, true);                      // g.txt, checked already: stays
    inCompare<QCheckBox>("CopyEmptyFolders")->setChecked(c.emptyFolders);
    if (c.hidden != nullptr)
        inCompare<QCheckBox>(c.hidden)->setChecked(false);
    // Answers are taken in order by the questions Synchronise shows; a case queues only as many as
    // it expects to be asked.
    for (const int answer : c.answers)
        m_dialogs.setNextAnswer(answer);

    QTest::mouseClick(inCompare<QPushButton>("Synchronise"), Qt::LeftButton);

    Lines questions;
    for (const testsupport::ShownBox& box : m_dialogs.shown())
        questions.push_back(box.text);
    EXPECT_EQ(questions, c.questions);
    Lines expected;
    // The expected requests come from protocol::syncRequests on the case's rows, so the test
    // checks the window's choice of rows and flags, not the job format.
    if (c.sent)
        for (const protocol::Request& job : protocol::syncRequests(ReturnFile, *c.sent))
            expected.push_back(requestFile(job));
    EXPECT_EQ(takeRequests(), expected);
    if (c.sent) {
        EXPECT_EQ(compareText("CompareState"),
                  "1 job went to the Transfers window; compare again once they are done.");
    }
}

using enum CompareAction;
using protocol::OverwriteChoice;

// Refusing replacement (No) keeps the copies but drops d.txt and g.txt, whose targets exist, and
// sends Refuse. Cancel at the first question ends everything before the deletion question.
// Refusing the deletions sends nothing at all. Hiding OnlyRight rows hides b.txt, so no deletion
// is asked about or sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareSyncTest,
    ::testing::Values(
        SyncCase{"ReplaceAndDelete",
                 {window::button::Yes, window::button::Yes},
                 true,
                 nullptr,
                 {replaceQuestion, deleteQuestion},
                 syncRows(OverwriteChoice::Replace, true,
                          {{CopyRight, "a.txt"},
                           {DeleteRight, "b.txt"},
                           {CopyRight, "d.txt"},
                           {CopyRight, "g.txt"},
                           {CopyRight, "sub\\x.txt"}})},
        SyncCase{"KeepTargetsNoEmptyFolders",
                 {window::button::No, window::button::Yes},
                 false,
                 nullptr,
                 {replaceQuestion, deleteQuestion},
                 syncRows(OverwriteChoice::Refuse, false,
                          {{CopyRight, "a.txt"}, {DeleteRight, "b.txt"}, {CopyRight, "sub\\x.txt"}})},
        SyncCase{
            "CancelAtReplacing", {window::button::Cancel}, true, nullptr, {replaceQuestion}, std::nullopt},
        SyncCase{"DeletionsRefused",
                 {window::button::Yes, window::button::No},
                 true,
                 nullptr,
                 {replaceQuestion, deleteQuestion},
                 std::nullopt},
        // Rows not on show are not carried out: b.txt's deletion stays with its row.
        SyncCase{"HiddenRowsStay",
                 {window::button::Yes},
                 true,
                 "ShowOnlyRight",
                 {replaceQuestion},
                 syncRows(OverwriteChoice::Replace, true,
                          {{CopyRight, "a.txt"},
                           {CopyRight, "d.txt"},
                           {CopyRight, "g.txt"},
                           {CopyRight, "sub\\x.txt"}})}),
    caseName<SyncCase>);

// Enter (or a double click) on a folder's row folds away the rows beneath it and shows them again; folded
// rows stay chosen, and Synchronise carries them out.
TEST_F(CompareWindowTest, AFolderFoldsAwayWhatItHoldsWithoutUncheckingIt)
{
    window::CompareWindow& window = compared();
    auto* view = inCompare<QTreeView>("CompareRows");
    // Selects the row's left name cell and presses Return on the tree view, the key that toggles a
    // folder's fold.
    const auto open = [&](int row) {
        view->setCurrentIndex(window.rows().index(row, window::LeftNameColumn));
        QTest::keyClick(view, Qt::Key_Return);
    };
    const std::string tallyBefore = compareText("CompareTally");

    // Row 6 is sub; folding it hides sub\x.txt and marks the folder's name with a trailing
    // ellipsis, while the tally keeps counting the hidden row.
    open(6); // sub
    EXPECT_EQ(shownRows(false), (Lines{"a.txt OnlyLeft", "b.txt OnlyRight", "d.txt NewerLeft",
                                       "e.txt NewerRight", "g.txt SizeDiffers", "h Clash", "sub Identical"}));
    EXPECT_TRUE(window.rows().folded(6));
    EXPECT_EQ(
        window::bytesOf(
            window.rows().data(window.rows().index(6, window::LeftNameColumn), Qt::DisplayRole).toString()),
        "sub\\ …");
    EXPECT_EQ(compareText("CompareTally"), tallyBefore);
    // Row 2 is d.txt, a file, so Return leaves the seven rows as they are.
    open(2); // a file: nothing to fold
    EXPECT_EQ(window.rows().rowCount(), 7);

    // Only the replace question is asked, since no deletion is chosen, and the folded sub\x.txt is
    // still among the jobs.
    m_dialogs.setNextAnswer(window::button::Yes);
    QTest::mouseClick(inCompare<QPushButton>("Synchronise"), Qt::LeftButton);
    Lines expected;
    for (const protocol::Request& job :
         protocol::syncRequests(ReturnFile, syncRows(protocol::OverwriteChoice::Replace, true,
                                                     {{CompareAction::CopyRight, "a.txt"},
                                                      {CompareAction::CopyRight, "d.txt"},
                                                      {CompareAction::CopyRight, "g.txt"},
                                                      {CompareAction::CopyRight, "sub\\x.txt"}})))
        expected.push_back(requestFile(job));
    EXPECT_EQ(takeRequests(), expected);

    // Return on the folded folder brings its row back at the end of the list.
    open(6);
    EXPECT_EQ(shownRows(false).back(), "sub\\x.txt OnlyLeft");
}

// A row offers only the actions its sides allow, and keeps its action when given another.
TEST(CompareActions, OnlyWhatTheSidesAllow)
{
    // A present side shared by the cases; a default-built CompareSide stands for an absent one.
    const protocol::CompareSide file{true, false, 1, T};
    struct Case
    {
        bool left, right;
        std::vector<CompareAction> offered;
    };
    for (const Case& c : {Case{true, false, {Nothing, CopyRight, DeleteLeft}},
                          Case{false, true, {Nothing, CopyLeft, DeleteRight}},
                          Case{true, true, {Nothing, CopyRight, CopyLeft, DeleteRight, DeleteLeft}}}) {
        protocol::CompareRow row{"p", protocol::CompareKind::Clash, c.left ? file : protocol::CompareSide{},
                                 c.right ? file : protocol::CompareSide{}};
        EXPECT_EQ(window::actionsFor(row), c.offered) << c.left << c.right;

        window::CompareModel model;
        // The Clash filter is switched on before the row is set, so the Clash row is on show.
        model.setFilter(window::RowFilter::Clash, true);
        model.setRows({row});
        // Each action is tried from Nothing, so a refused action leaves Nothing and an unchecked
        // row rather than the previous try's action.
        for (const CompareAction action : {CopyRight, CopyLeft, DeleteRight, DeleteLeft}) {
            model.setAction(0, Nothing);
            model.setAction(0, action);
            const bool allowed = std::find(c.offered.begin(), c.offered.end(), action) != c.offered.end();
            EXPECT_EQ(model.action(0), allowed ? action : Nothing) << protocol::compareActionName(action);
            EXPECT_EQ(model.checked(0), allowed);
        }
    }
}

} // namespace

/*
 * Tests window::TransfersModel by feeding it readings of request states through show and checking
 * what it emits and displays. Recorder collects the row signals of one reading so each case in the
 * readings table can be stated as expected removed, inserted and changed row ranges plus a layout
 * count. Each case is then checked against a fresh model shown only its final reading, cell by
 * cell. Further tests check that persistent indexes follow their transfer and pin the exact texts
 * of single-file rows and of multi-file job rows.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include "protocol/request_states.h"
#include "tests/support/transfer_states.h"
#include "window/transfers_model.h"

// The rows of the Transfers window follow each reading of the states with the least change: each
// reading's signals say exactly which rows went, came, moved and changed, and the rows end as a
// model shown that reading alone shows them.

namespace {

using protocol::RequestPhase;
using window::TransfersModel;

// Thin wrapper over testsupport::copyState; the cell texts expected below show it builds a Copy
// from C:\data\file-N.bin on node-a to C:\Documents\file-N.bin on Desk One.
protocol::RequestState request(std::uint64_t id, RequestPhase phase, std::uint64_t bytesDone = 0)
{
    return testsupport::copyState(id, phase, bytesDone);
}

constexpr auto Waiting = RequestPhase::Waiting;
constexpr auto Running = RequestPhase::Running;
constexpr auto Done = RequestPhase::Done;
constexpr auto Failed = RequestPhase::Failed;
constexpr auto Cancelled = RequestPhase::Cancelled;

using Rows = std::pair<int, int>; // first and last row of one signal

// The signals of one reading, in a form a case can state.
class Recorder
{
  public:
    // Uses the about-to-be signals so ranges are the rows as they stood before each change,
    // appended in the order the model emits them.
    explicit Recorder(TransfersModel& model)
    {
        QObject::connect(
            &model, &QAbstractItemModel::rowsAboutToBeRemoved,
            [this](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
        QObject::connect(
            &model, &QAbstractItemModel::rowsAboutToBeInserted,
            [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
        QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [this] { ++resets; });
        // Every dataChanged must span column 0 to the last column, so a changed row is always
        // reported whole.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             EXPECT_EQ(topLeft.column(), 0);
                             EXPECT_EQ(bottomRight.column(), TransfersModel::ColumnCount - 1);
                             changed.emplace_back(topLeft.row(), bottomRight.row());
                         });
    }
    // Compared with plain vector equality, so the order of entries counts: in "gone rows apart go
    // apart" row 2 must be removed before row 0.
    std::vector<Rows> removed, inserted, changed;
    int layouts = 0;
    int resets = 0;
};

// Every cell of every row, as the view asks for it.
std::vector<std::string> cells(const TransfersModel& model)
{
    // Row-major list of display, tooltip and percent texts, so two models compare equal only if
    // they hold the same rows in the same order.
    std::vector<std::string> all;
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < TransfersModel::ColumnCount; ++column) {
            const QModelIndex index = model.index(row, column);
            for (const int role :
                 {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(TransfersModel::PercentRole)})
                all.push_back(index.data(role).toString().toStdString());
        }
    }
    return all;
}

// One case: before is shown first, then after; the vectors and count are the signals expected from
// the second show alone.
struct Reading
{
    const char* what;
    std::vector<protocol::RequestState> before;
    std::vector<protocol::RequestState> after;
    std::vector<Rows> removed, inserted;
    int layouts;
    std::vector<Rows> changed;
};

// Rows show running and waiting transfers first, oldest first, then finished ones, newest first.
const Reading readings[] = {
    {"nothing changes",
     {request(1, Running, 10), request(2, Done)},
     {request(1, Running, 10), request(2, Done)},
     {},
     {},
     0,
     {}},
    {"progress of one",
     {request(1, Running, 10), request(2, Waiting), request(3, Done)},
     {request(1, Running, 20), request(2, Waiting), request(3, Done)},
     {},
     {},
     0,
     {{0, 0}}},
    {"neighbours change in one signal",
     {request(1, Running, 10), request(2, Running, 10), request(3, Waiting), request(4, Running, 10)},
     {request(1, Running, 20), request(2, Running, 20), request(3, Waiting), request(4, Running, 20)},
     {},
     {},
     0,
     {{0, 1}, {3, 3}}},
    {"a new one waits behind the live ones",
     {request(1, Running), request(2, Done)},
     {request(1, Running), request(2, Done), request(3, Waiting), request(4, Waiting)},
     {},
     {{1, 2}},
     0,
     {}},
    {"a finished one shows above the older ones",
     {request(1, Running), request(2, Done)},
     {request(1, Running), request(2, Done), request(3, Done)},
     {},
     {{1, 1}},
     0,
     {}},
    {"the oldest finished ones go",
     {request(1, Done), request(2, Done), request(3, Done), request(4, Done)},
     {request(3, Done), request(4, Done)},
     {{2, 3}},
     {},
     0,
     {}},
    {"gone rows apart go apart",
     {request(1, Done), request(2, Done), request(3, Done), request(4, Done)},
     {request(1, Done), request(3, Done)},
     {{2, 2}, {0, 0}},
     {},
     0,
     {}},
    {"a running one ends and moves among the finished ones",
     {request(1, Running, 10), request(2, Waiting), request(3, Done)},
     {request(1, Done), request(2, Waiting), request(3, Done)},
     {},
     {},
     1,
     {{2, 2}}},
    {"listings are no rows, and a request read twice shows once",
     {request(1, Waiting)},
     {request(1, Waiting),
      [] {
          // A Call_Directory request gives no row, and request 3 read twice gives one. Before:
          // live row 1 only; after: live 1, finished 3, so one insertion at row 1.
          auto listing = request(2, Done);
          listing.action = "Call_Directory";
          return listing;
      }(),
      request(3, Done), request(3, Done)},
     {},
     {{1, 1}},
     0,
     {}},
    {"all at once",
     {request(1, Running, 10), request(2, Running, 10), request(3, Waiting), request(5, Done),
      request(4, Done)},
     {request(2, Cancelled), request(3, Running, 5), request(4, Done), request(6, Waiting), request(7, Done)},
     {{3, 3}, {0, 0}},
     {{1, 2}},
     1,
     {{0, 0}, {4, 4}}},
};

// The "all at once" case traces as: before [1, 2, 3 live; 5, 4 finished]; after [3 live; 7, 6, 4,
// 2], with 6 waiting among them.
TEST(TransfersModel, EachReadingChangesOnlyWhatDiffers)
{
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what);
        TransfersModel model(nullptr);
        // Fatal mode makes the tester abort on any signal that breaks model consistency during
        // either show.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.show({100, reading.before});
        // Connected only after the first show so the before reading's signals are not counted.
        Recorder signal(model);
        model.show({100, reading.after});

        // A reset would pass the cell comparison but lose the view's selection, so none is
        // allowed.
        EXPECT_EQ(signal.resets, 0);
        EXPECT_EQ(signal.removed, reading.removed);
        EXPECT_EQ(signal.inserted, reading.inserted);
        EXPECT_EQ(signal.layouts, reading.layouts);
        EXPECT_EQ(signal.changed, reading.changed);
        // The reference model never saw the before reading; equal cells prove the minimal updates
        // reached the same rows.
        TransfersModel fresh(nullptr);
        fresh.show({100, reading.after});
        EXPECT_EQ(cells(model), cells(fresh));
    }
}

// Checks that a moved row carries its persistent indexes, which the view uses for selection and
// the current cell.
TEST(TransfersModel, ARowKeptByTheViewFollowsItsTransferWhenItMoves)
{
    TransfersModel model(nullptr);
    model.show({10, {request(1, Running, 10), request(2, Waiting), request(3, Done), request(4, Done)}});
    const QPersistentModelIndex picked = model.index(0, TransfersModel::OutcomeColumn);
    const QPersistentModelIndex other = model.index(2, TransfersModel::TargetColumn);

    // Before, rows are [1, 2, 4, 3]: picked is request 1 and other is request 4. Request 1 failing
    // moves it among the finished ones, newest first: [2, 4, 3, 1], so picked is row 3 and other
    // row 1, each on its original column.
    model.show({10, {request(1, Failed), request(2, Waiting), request(3, Done), request(4, Done)}});
    ASSERT_TRUE(picked.isValid());
    EXPECT_EQ(model.request(picked.row())->id, 1u);
    EXPECT_EQ(picked.column(), TransfersModel::OutcomeColumn);
    EXPECT_EQ(model.request(other.row())->id, 4u);
    EXPECT_EQ(other.column(), TransfersModel::TargetColumn);
}

// Order is live first, then finished by descending id: row 1 is request 3 and row 2 the failed
// request 2.
TEST(TransfersModel, CellsSayWhatEachTransferDoes)
{
    auto failed = request(2, Failed);
    failed.reason = "No <b>room</b>";
    TransfersModel model(nullptr);
    model.show({10, {request(1, Running, 1000000), failed, request(3, Done)}});

    const auto row = [&](int n, int role = Qt::DisplayRole) {
        std::vector<std::string> texts;
        for (int column = 0; column < TransfersModel::ColumnCount; ++column)
            texts.push_back(model.index(n, column).data(role).toString().toStdString());
        return texts;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(row(0),
              (Texts{"Copy", "C:\\data\\file-1.bin on node-a", "C:\\Documents\\file-1.bin on Desk One", "25%",
                     "1.5 MB/s", "2 s", "Running", "Cancel"}));
    EXPECT_EQ(row(1), (Texts{"Copy", "C:\\data\\file-3.bin on node-a",
                             "C:\\Documents\\file-3.bin on Desk One", "100%", "", "", "Done", ""}));
    EXPECT_EQ(row(2),
              (Texts{"Copy", "C:\\data\\file-2.bin on node-a", "C:\\Documents\\file-2.bin on Desk One", "0%",
                     "", "", "Failed: No <b>room</b>", ""}));
    // The display text keeps the reason raw, while the tooltip is rich text, so its tags are
    // escaped to show literally.
    EXPECT_EQ(row(2, Qt::ToolTipRole)[TransfersModel::OutcomeColumn],
              "<qt>Failed: No &lt;b&gt;room&lt;/b&gt;</qt>");
    EXPECT_EQ(model.index(0, TransfersModel::ProgressColumn).data(TransfersModel::PercentRole).toInt(), 25);
}

} // namespace

namespace {

// A job over several files: an upload of the folder C:\docs to /home/u on node-a.
protocol::RequestState job(RequestPhase phase)
{
    // Only the endpoints differ from request; the reason is emptied so each case sets its own.
    protocol::RequestState state = request(1, phase);
    state.fromNode = "Desk One";
    state.fromPath = "C:\\docs";
    state.toNode = "node-a";
    state.toPath = "/home/u";
    state.reason.clear();
    return state;
}

// Fills only the four counters; identical, leftOut and conflicts keep their defaults unless a case
// sets them.
protocol::JobOutcome outcome(std::uint64_t copied, std::uint64_t skipped, std::uint64_t refused,
                             std::uint64_t failed)
{
    protocol::JobOutcome came;
    came.copied = copied;
    came.skipped = skipped;
    came.refused = refused;
    came.failed = failed;
    return came;
}

struct JobRow
{
    const char* what;
    protocol::RequestState state;
    const char* progress; // the progress column's text
    const char* outcome;  // the outcome column's text
};

// Each case gives a state and the exact progress and outcome texts. Worked number: 1,200,000 of
// 4,500,000 bytes is 26.67%, shown as 26%, so the percentage is cut down, not rounded. A
// bytesTotal of 0 shows 0% rather than dividing.
std::vector<JobRow> jobRows()
{
    std::vector<JobRow> rows;
    auto running = job(Running);
    running.bytesDone = 1'200'000;
    running.bytesTotal = 4'500'000;
    running.filesDone = 3;
    running.filesTotal = 10;
    running.currentFile = "sub/report.pdf";
    rows.push_back({"running, a file in progress", running, "3 of 10 files, 26%",
                    "Running: 1.2 MB of 4.5 MB, now sub/report.pdf"});
    auto starting = job(Running);
    starting.filesTotal = 2;
    starting.bytesTotal = 0;
    starting.bytesPerSecond = 0;
    rows.push_back({"running, its size not known yet", starting, "0 of 2 files, 0%", "Running"});
    // A plain request with no file counts keeps the single-file form: a bare percentage and no
    // file counts.
    auto single = request(1, Running, 1'000'000);
    rows.push_back({"a single file as ever", single, "25%", "Running"});

    // Identical and leftOut are set after outcome since outcome does not fill them; they appear in
    // the text between copied and skipped.
    auto done = job(Done);
    done.job = outcome(8, 2, 0, 0);
    done.job->identical = 1;
    done.job->leftOut = 1;
    rows.push_back(
        {"done, some skipped", done, "100%", "Done: 8 copied, 1 identical, 2 skipped, 1 left out"});
    // An empty JobOutcome on a done job gives a dedicated text instead of listing zero counters.
    auto empty = job(Done);
    empty.job = protocol::JobOutcome{};
    rows.push_back({"done, nothing in it", empty, "100%", "Done: no file to copy"});
    // For a failed job the counters come first, then the engine's reason appended after a full
    // stop.
    auto inPart = job(Failed);
    inPart.job = outcome(3, 0, 1, 2);
    inPart.reason = "Upload of C:\\docs failed in part. First failures: a.txt: disk full; b.txt: gone";
    rows.push_back(
        {"failed in part, the first failures named", inPart, "0%",
         "Failed: 3 copied, 1 refused, 2 failed. Upload of C:\\docs failed in part. First failures: "
         "a.txt: disk full; b.txt: gone"});
    // Four conflicts with two names known: the names are listed and an ellipsis marks the rest.
    auto conflicts = job(Failed);
    conflicts.job = protocol::JobOutcome{};
    conflicts.job->conflicts = 4;
    conflicts.job->firstConflicts = {"a.txt", "sub/b.txt"};
    rows.push_back(
        {"stopped for conflicts", conflicts, "0%", "Failed: 4 targets differ (a.txt, sub/b.txt, …)"});
    // With one conflict the wording turns singular and no ellipsis follows the single name.
    auto oneConflict = job(Failed);
    oneConflict.job = protocol::JobOutcome{};
    oneConflict.job->conflicts = 1;
    oneConflict.job->firstConflicts = {"a.txt"};
    rows.push_back({"one conflict", oneConflict, "0%", "Failed: 1 target differs (a.txt)"});
    auto cancelled = job(Cancelled);
    cancelled.job = outcome(5, 0, 0, 0);
    rows.push_back({"cancelled half way", cancelled, "0%", "Cancelled: 5 copied"});
    // No job outcome at all, so the outcome text is just the phase and the reason.
    auto failedWhole = job(Failed);
    failedWhole.reason = "the folder /home/u does not exist";
    rows.push_back(
        {"failed before it began", failedWhole, "0%", "Failed: the folder /home/u does not exist"});
    return rows;
}

// Each case gets its own model holding that one state, so its texts are read from row 0.
TEST(TransfersModel, AJobsRowSaysHowFarItsFilesHaveGotAndWhatCameOfThem)
{
    for (const JobRow& c : jobRows()) {
        SCOPED_TRACE(c.what);
        TransfersModel model(nullptr);
        model.show({10, {c.state}});
        ASSERT_EQ(model.rowCount(), 1);
        const auto text = [&](int column) { return model.index(0, column).data().toString().toStdString(); };
        EXPECT_EQ(text(TransfersModel::ProgressColumn), c.progress);
        EXPECT_EQ(text(TransfersModel::OutcomeColumn), c.outcome);
    }
}

} // namespace

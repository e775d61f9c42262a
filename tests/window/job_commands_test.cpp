/*
 * Drives the window's job commands (upload, download, copy, rename, delete and new folder) and
 * checks the request files they write, the questions they ask and how they answer the engine's
 * reports on finished jobs. The fixture fills C:\work on disk, starts the window and shows a
 * listing of node-a's C:\data. Each test then acts through controls or pane methods, with answers
 * queued in advance on the fake dialogs. takeRequests drains the request files written so far, so
 * each check sees only what the last act sent. sendAndTake and finish stand in for the engine: one
 * takes a request from the input folder, the other reports it finished through the Transfers
 * window's signal. The last two tests call transferJobs directly, with no window, and check how it
 * shapes and splits jobs.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include "protocol/request.h"
#include "protocol/request_states.h"
#include "tests/support/list_views.h"
#include "tests/support/listing_fixture.h"
#include "window/dialogs.h"
#include "window/job_requests.h"
#include "window/local_pane.h"
#include "window/remote_pane.h"
#include "window/transfers_window.h"

namespace {

using testsupport::AskedChoice;
using testsupport::ShownBox;
using window::SourceEntries;
using windowtest::Entries;
using Requests = std::vector<std::string>;

// The answers a question box gives back, queued on the fake dialogs with setNextAnswer and used in
// the order they were queued.
constexpr int Yes = window::button::Yes;
constexpr int No = window::button::No;
constexpr int AskToDelete = 20 + 0x100; // Yes and No with the stop icon, No the default

// Every expected request starts with these entries, which give the path of the return databank.
const Entries Return{{"ReturnFile", "C:\\MOX\\Return"}};

// A request file as the window writes it.
constexpr auto request = windowtest::requestText;

// Takes the first list by value and appends the second after it, so the expected requests can be
// built from shared pieces. Order counts, because whole request texts are compared.
Entries operator+(Entries first, const Entries& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A window on node-a's C:\data (files r.txt and s.txt, folder sub), the local pane on C:\work (the
// file a.txt, and the folder photos holding 3 files and 2 folders).
class JobCommandsTest : public windowtest::ListingTest
{
  protected:
    // The files are written before start() so that the local pane lists them on its first fill.
    // photos holds p1.jpg, raw/r1.raw and raw/old/r0.raw, which is 3 files in the 2 folders raw
    // and raw/old, the count the delete question gives. The listing puts files r.txt and s.txt and
    // the folder sub in the remote lists.
    void SetUp() override
    {
        write("work/a.txt", "local a");
        write("work/photos/p1.jpg", "1");
        write("work/photos/raw/r1.raw", "2");
        write("work/photos/raw/old/r0.raw", "3");
        start();
        showListing("C:\\data", {{"r.txt", "3", ""}, {"s.txt", "4", ""}}, {"sub"});
    }

    // Clicks the first name in the list, then each further one with Ctrl held (first too with
    // firstModifiers), as a user selects several.
    void selectShown(const char* list, const std::vector<std::string>& names,
                     Qt::KeyboardModifiers firstModifiers = Qt::NoModifier)
    {
        // Looks the view up by its object name. The first name is clicked with firstModifiers and
        // each later one with Ctrl, so the clicks add to the selection instead of replacing it.
        auto* view = control<QAbstractItemView>(list);
        for (std::size_t i = 0; i < names.size(); ++i)
            testsupport::clickShownEntry(*view, names[i], i == 0 ? firstModifiers : Qt::ControlModifier);
    }

    // Ctrl+click on a subdirectory in the local directory tree.
    void ctrlClickFolder(const char* name)
    {
        // The local directory tree is looked up by its object name, LDirList.
        auto* tree = control<QTreeWidget>("LDirList");
        // MatchRecursive finds the folder at any depth. Requiring exactly one match keeps the
        // click from landing on the wrong item, and a failed ASSERT here returns from this helper
        // at once.
        const auto found = tree->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name;
        // Clicks the centre of the item's rectangle in viewport coordinates, with Ctrl held so the
        // earlier file selection stays.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree->visualItemRect(found.front()).center());
    }

    // Takes the first pane of each type found under the window and dereferences it without a
    // check, so these helpers are only called once the window has been started.
    window::RemotePane& remote() const { return *m_window->findChild<window::RemotePane*>(); }
    window::LocalPane& local() const { return *m_window->findChild<window::LocalPane*>(); }

    // The numbers of the request files that wait in the input directory.
    std::vector<std::string> waitingNumbers() const
    {
        // Lists the input folder on disk. The .keep file is passed over because it is not a
        // request.
        std::vector<std::string> numbers;
        for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
            if (item.path().filename() != ".keep")
                numbers.push_back(item.path().filename().string());
        return numbers;
    }

    // Sends the job, takes it as the engine would, and gives the state it has in the engine's eyes:
    // its number, action and paths.
    protocol::RequestState sendAndTake(const std::function<void()>& send)
    {
        // Exactly one request is expected to be waiting. If there is not exactly one, the failed
        // expectation is recorded and a default state is returned, so the test goes on with empty
        // fields.
        send();
        const std::vector<std::string> numbers = waitingNumbers();
        EXPECT_EQ(numbers.size(), 1u);
        protocol::RequestState state;
        if (numbers.size() != 1)
            return state;
        state.spoolNumber = numbers.front();
        // takeRequests both reads the waiting request and removes it, which frees its number for
        // the next send.
        const Requests taken = takeRequests();
        // Finds a key only at the start of a line, after "\r\n", so a key on the first line of the
        // text is not found. start skips the two line-break bytes and the "=". For
        // "\r\nToPath=C:\data\r\n", start is at + 9 and the value is C:\data. With no line break
        // after the value, find gives npos and substr takes the rest of the text.
        const auto value = [&](const std::string& key) {
            const std::string& text = taken.front();
            const auto at = text.find("\r\n" + key + "=");
            if (at == std::string::npos)
                return std::string();
            const auto start = at + key.size() + 3;
            return text.substr(start, text.find("\r\n", start) - start);
        };
        // Only the fields the window matches a finish against are filled in.
        state.action = value("moxAction");
        state.fromPath = value("FromPath");
        state.toNode = value("ToName");
        state.toPath = value("ToPath");
        // Marked Failed so that it stands as a stopped job. The tests then add conflicts or a
        // reason to it, or set it to Done.
        state.phase = protocol::RequestPhase::Failed;
        return state;
    }

    // Tells the window, as the Transfers window does, that a request finished, and lets it handle that.
    void finish(const protocol::RequestState& state)
    {
        // Emits the same signal the Transfers window emits. processEvents then lets any queued
        // handling run before the test checks the dialogs or the requests.
        auto* transfers = m_window->findChild<window::TransfersWindow*>();
        emit transfers->transferFinished(state);
        QCoreApplication::processEvents();
    }
};

// The boxes a new folder's name gives: its refusal, when it is refused.
std::vector<ShownBox> refusals(const char* refusal)
{
    // nullptr means the name was accepted, so no box is expected.
    if (refusal == nullptr)
        return {};
    // The box the window shows when it refuses a new folder's name: the refusal as text, style 64
    // and the title "New folder".
    return {{refusal, 64, "New folder"}};
}

// A folder job stopped for targets that stand, as the engine tells it.
protocol::RequestState withConflicts(protocol::RequestState state, std::uint64_t count, std::string first)
{
    // A fresh JobOutcome replaces any earlier one. The count and the first conflicting path are
    // what the question's text is built from.
    state.job = protocol::JobOutcome{};
    state.job->conflicts = count;
    state.job->firstConflicts = {std::move(first)};
    return state;
}

// The cases run one after another on the same window. Clearing the queued answers first keeps an
// answer left unused by one case from answering the next.
TEST_F(JobCommandsTest, EachCommandWritesOneJobIntoTheFolderOnShow)
{
    // A job going up names the local machine as its source, and a job coming down names node-a.
    // The destination's name goes in ToName.
    const Entries upload{{"FromName", "Desk One"}};
    const Entries download{{"FromName", "node-a"}};
    const struct
    {
        const char* name;
        std::function<void()> act;
        std::vector<int> answers;
        Requests sent;
    } cases[] = {
        {"a file named in LFilename goes under its own name into the remote folder on show",
         [&] {
             type("LFilename", "C:\\work\\a.txt");
             click("Upload");
         },
         {},
         {request(Return + upload +
                  Entries{{"FromPath", "C:\\work\\a.txt"},
                          {"ToName", "node-a"},
                          {"ToPath", "C:\\data\\a.txt"},
                          {"moxAction", "Copy"}})}},
        {"a folder named in LFilename goes whole",
         [&] {
             type("LFilename", "photos");
             click("Upload");
         },
         {},
         {request(Return + upload +
                  Entries{{"FromPath", "C:\\work\\photos"},
                          {"ToName", "node-a"},
                          {"ToPath", "C:\\data\\photos"},
                          {"moxAction", "Copy"}})}},
        {"several local entries are one job into the remote folder",
         [&] {
             remote().upload("C:\\work", {{"a.txt", false}, {"photos", true}});
         },
         {},
         {request(Return + upload +
                  Entries{{"FromPath", "C:\\work\\a.txt"},
                          {"FromPath2", "C:\\work\\photos"},
                          {"ToName", "node-a"},
                          {"ToPath", "C:\\data"},
                          {"moxAction", "Copy"}})}},
        {"a remote folder named in RFilename comes whole into the local folder on show",
         [&] {
             type("RFilename", "sub");
             click("Download");
         },
         {},
         {request(Return + download +
                  Entries{{"FromPath", "C:\\data\\sub"},
                          {"ToName", "Desk One"},
                          {"ToPath", "C:\\work\\sub"},
                          {"moxAction", "Copy"}})}},
        {"several remote entries are one job into the local folder",
         [&] {
             remote().download("C:\\data", {{"r.txt", false}, {"sub", true}});
         },
         {},
         {request(Return + download +
                  Entries{{"FromPath", "C:\\data\\r.txt"},
                          {"FromPath2", "C:\\data\\sub"},
                          {"ToName", "Desk One"},
                          {"ToPath", "C:\\work"},
                          {"moxAction", "Copy"}})}},
        {"a remote file in the list is asked about before it would replace a local one of its name",
         [&] {
             write("work/r.txt", "local r");
             remote().download("C:\\data", {{"r.txt", false}});
         },
         {Yes},
         {request(Return + download +
                  Entries{{"FromPath", "C:\\data\\r.txt"},
                          {"ToName", "Desk One"},
                          {"ToPath", "C:\\work\\r.txt"},
                          {"Overwrite", "Yes"},
                          {"moxAction", "Copy"}})}},
        {"several remote entries are deleted in one request",
         [&] {
             remote().deleteRemote("C:\\data", {{"r.txt", false}, {"sub", true}});
         },
         {Yes},
         {request(Return + Entries{{"ToName", "node-a"},
                                   {"ToPath", "C:\\data\\r.txt"},
                                   {"ToPath2", "C:\\data\\sub"},
                                   {"moxAction", "Delete"}})}},
        {"a remote folder named in RFilename is deleted on Yes",
         [&] {
             type("RFilename", "sub");
             click("RDelete");
         },
         {Yes},
         {request(Return +
                  Entries{{"ToName", "node-a"}, {"ToPath", "C:\\data\\sub"}, {"moxAction", "Delete"}})}},
        {"the remote files selected with Ctrl come as one job, as the name box counts them",
         [&] {
             selectShown("RFileList", {"r.txt", "s.txt"});
             click("Download");
         },
         {},
         {request(Return + download +
                  Entries{{"FromPath", "C:\\data\\r.txt"},
                          {"FromPath2", "C:\\data\\s.txt"},
                          {"ToName", "Desk One"},
                          {"ToPath", "C:\\work"},
                          {"moxAction", "Copy"}})}},
        {"the remote files selected are deleted as one job after one question",
         [&] {
             selectShown("RFileList", {"r.txt", "s.txt"});
             click("RDelete");
         },
         {Yes},
         {request(Return + Entries{{"ToName", "node-a"},
                                   {"ToPath", "C:\\data\\r.txt"},
                                   {"ToPath2", "C:\\data\\s.txt"},
                                   {"moxAction", "Delete"}})}},
        {"the local entries selected in both lists go up as one job",
         [&] {
             selectShown("LFileList", {"a.txt"});
             ctrlClickFolder("photos");
             click("Upload");
         },
         {},
         {request(Return + upload +
                  Entries{{"FromPath", "C:\\work\\a.txt"},
                          {"FromPath2", "C:\\work\\photos"},
                          {"ToName", "node-a"},
                          {"ToPath", "C:\\data"},
                          {"moxAction", "Copy"}})}},
        {"a name typed over the count acts on what it names, not on the selection",
         [&] {
             selectShown("RFileList", {"r.txt", "s.txt"});
             type("RFilename", "C:\\data\\s.txt");
             click("Download");
         },
         {},
         {request(Return + download +
                  Entries{{"FromPath", "C:\\data\\s.txt"},
                          {"ToName", "Desk One"},
                          {"ToPath", "C:\\work\\s.txt"},
                          {"moxAction", "Copy"}})}},
        {"a remote folder's delete answered No sends nothing",
         [&] {
             type("RFilename", "sub");
             click("RDelete");
         },
         {No},
         {}},
    };
    // takeRequests drains what each case wrote, so a case that sends nothing expects an empty
    // list.
    for (const auto& c : cases) {
        // Answers left over from the case before are dropped here.
        m_dialogs.clearAnswers();
        for (int answer : c.answers)
            m_dialogs.setNextAnswer(answer);
        c.act();
        EXPECT_EQ(takeRequests(), c.sent) << c.name;
    }
}

// The same folder is asked about twice: once typed by its full path and once among two selected
// entries. Both questions are recorded in order, and each says that the remote listing cannot tell
// what the folder holds.
TEST_F(JobCommandsTest, DeletingARemoteFolderSaysTheListingCannotTellWhatItHolds)
{
    // The folder is named by its full path here, not by a name relative to C:\data.
    type("RFilename", "C:\\data\\sub");
    m_dialogs.setNextAnswer(No);
    click("RDelete");
    remote().deleteRemote("C:\\data", {{"r.txt", false}, {"sub", true}});

    EXPECT_EQ(
        m_dialogs.shown(),
        (std::vector<ShownBox>{
            {"Are you sure you want to delete this folder and everything in it??\r\nC:\\data\\sub on node-a"
             "\r\nWhat it holds cannot be told here.",
             AskToDelete, "Are you sure?"},
            {"Are you sure you want to delete these 2 entries??\r\nC:\\data\\r.txt on node-a\r\n"
             "C:\\data\\sub on node-a\r\nWhat the folder holds cannot be told here.",
             AskToDelete, "Are you sure?"}}));
}

// The first delete is answered No and leaves the whole tree in place. The second is answered Yes
// and removes photos with everything below it, while a.txt beside it stays. shown() keeps every
// box, so after the second call the question is expected twice.
TEST_F(JobCommandsTest, DeletingALocalFolderNamesWhatItHoldsAndTakesItAllOnYes)
{
    const ShownBox question{"Are you sure you want to delete this folder and everything in it??\r\n"
                            "C:\\work\\photos\r\nIt holds 3 files and 2 folders.",
                            AskToDelete, "Are you sure?"};

    m_dialogs.setNextAnswer(No);
    local().deleteLocal("C:\\work", {{"photos", true}});
    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>{question});
    EXPECT_TRUE(exists("work/photos/raw/old/r0.raw"));

    // The same question is asked again for the second delete.
    m_dialogs.setNextAnswer(Yes);
    local().deleteLocal("C:\\work", {{"photos", true}});
    EXPECT_EQ(m_dialogs.shown(), (std::vector<ShownBox>{question, question}));
    EXPECT_FALSE(exists("work/photos"));
    EXPECT_TRUE(exists("work/a.txt"));
}

// b.txt is written but not passed in, so only the two entries named go and b.txt stays. One
// question covers both entries.
TEST_F(JobCommandsTest, DeletingSeveralLocalEntriesAsksOnceAndTakesEach)
{
    write("work/b.txt", "b");
    m_dialogs.setNextAnswer(Yes);

    local().deleteLocal("C:\\work", {{"a.txt", false}, {"photos", true}});

    EXPECT_EQ(
        m_dialogs.shown(),
        (std::vector<ShownBox>{{"Are you sure you want to delete these 2 entries??\r\nC:\\work\\a.txt\r\n"
                                "C:\\work\\photos\r\nThe folder holds 3 files and 2 folders.",
                                AskToDelete, "Are you sure?"}}));
    EXPECT_FALSE(exists("work/a.txt"));
    EXPECT_FALSE(exists("work/photos"));
    EXPECT_TRUE(exists("work/b.txt"));
}

// A name that names a pattern deletes that file alone, never what the pattern would match.
TEST_F(JobCommandsTest, DeletingLocalEntriesTakesTheirNamesAsBytesNotPatterns)
{
    // A file named with a literal star is deleted without touching stardust, which the star would
    // match as a pattern.
    write("work/star*", "s");
    write("work/stardust", "d");
    m_dialogs.setNextAnswer(Yes);

    local().deleteLocal("C:\\work", {{"star*", false}});

    EXPECT_FALSE(exists("work/star*"));
    EXPECT_TRUE(exists("work/stardust"));
}

// A typed value of nullopt cancels the question, so nothing is sent and no box is shown. Names are
// checked against the listing without regard to case, so R.TXT is refused because of r.txt and Sub
// because of sub. Only an accepted name gives a Make_Directory request.
TEST_F(JobCommandsTest, ANewRemoteFolderIsMadeByTheEngineUnlessItsNameIsRefused)
{
    const struct
    {
        std::optional<std::string> typed; // nothing: the question cancelled
        const char* refusal;              // nullptr: the request is sent
    } cases[] = {
        {"new", nullptr},
        {"caf\xe9 2024", nullptr},
        {std::nullopt, nullptr},
        {"", "A folder needs a name."},
        {"a\\b", "A folder's name may not hold any of \\ / : * ? \" < > |."},
        {"a/b", "A folder's name may not hold any of \\ / : * ? \" < > |."},
        {"x:y", "A folder's name may not hold any of \\ / : * ? \" < > |."},
        {"why?", "A folder's name may not hold any of \\ / : * ? \" < > |."},
        {"<tag>", "A folder's name may not hold any of \\ / : * ? \" < > |."},
        {"R.TXT", "\"R.TXT\" exists already here."},
        {"Sub", "\"Sub\" exists already here."},
    };
    for (const auto& c : cases) {
        // Gives the cancelled case a label to print when a check fails.
        const std::string name = c.typed.value_or("(cancelled)");
        // Boxes from earlier cases stay in shown(), so each case remembers where its own boxes
        // begin.
        const std::size_t shownBefore = m_dialogs.shown().size();
        m_dialogs.setNextText(c.typed);

        remote().onNewFolder();

        EXPECT_EQ(m_dialogs.textsAsked().back(), "Name of the new folder:") << name;
        Requests sent;
        if (c.typed && c.refusal == nullptr)
            sent.push_back(request(Return + Entries{{"ToName", "node-a"},
                                                    {"ToPath", "C:\\data\\" + *c.typed},
                                                    {"moxAction", "Make_Directory"}}));
        EXPECT_EQ(takeRequests(), sent) << name;
        // Keeps only the boxes this case showed. The cast turns the size into a signed offset for
        // iterator arithmetic.
        std::vector<ShownBox> boxes(m_dialogs.shown().begin() + static_cast<long>(shownBefore),
                                    m_dialogs.shown().end());
        EXPECT_EQ(boxes, refusals(c.refusal)) << name;
    }
}

// The cases run in order and build on each other: the second "made" is refused because the first
// made it. .hidden is refused although the listing leaves it out, and its content stays. Local
// folders are made directly on disk, so no request is ever written.
TEST_F(JobCommandsTest, ANewLocalFolderIsMadeInTheFolderOnShowUnlessItsNameIsTaken)
{
    write("work/.hidden", "not listed");
    const struct
    {
        std::string typed;
        const char* refusal;
    } cases[] = {
        {"made", nullptr},
        {"A.TXT", "\"A.TXT\" exists already here."},
        {"Photos", "\"Photos\" exists already here."},
        {".hidden", "\".hidden\" exists already here."},
        {"made", "\"made\" exists already here."},
        {"a|b", "A folder's name may not hold any of \\ / : * ? \" < > |."},
    };
    for (const auto& c : cases) {
        const std::size_t shownBefore = m_dialogs.shown().size();
        m_dialogs.setNextText(c.typed);

        local().onNewFolder();

        std::vector<ShownBox> boxes(m_dialogs.shown().begin() + static_cast<long>(shownBefore),
                                    m_dialogs.shown().end());
        EXPECT_EQ(boxes, refusals(c.refusal)) << c.typed;
    }
    EXPECT_TRUE(std::filesystem::is_directory(hostC("work/made")));
    EXPECT_FALSE(exists("work/a|b"));
    EXPECT_EQ(read("work/.hidden"), "not listed");
    EXPECT_EQ(takeRequests(), Requests{});
}

// The choice is an index into the four options. Index 3 (Cancel) and no choice at all both send
// nothing, and the other three send the same job again with their Overwrite value.
TEST_F(JobCommandsTest, TargetsThatStandAreAskedAboutOnceAndTheJobIsSentAgainWithTheChoice)
{
    const struct
    {
        std::optional<std::size_t> choice;
        const char* overwrite; // nullptr: nothing is sent again
    } cases[] = {
        {0, "Yes"}, {1, "Older"}, {2, "Skip"}, {3, nullptr}, {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        // Each case sends a fresh job, so every case has its own stopped job to be asked about.
        const protocol::RequestState sent = sendAndTake([&] {
            remote().upload("C:\\work", {{"a.txt", false}, {"photos", true}});
        });
        m_dialogs.setNextChoice(c.choice);
        const std::size_t askedBefore = m_dialogs.choicesAsked().size();

        // Reports the job as stopped with 3 conflicting targets, the first of them photos/p1.jpg.
        finish(withConflicts(sent, 3, "photos/p1.jpg"));

        // Exactly one question per case, whatever the answer to it.
        ASSERT_EQ(m_dialogs.choicesAsked().size(), askedBefore + 1);
        EXPECT_EQ(m_dialogs.choicesAsked().back(),
                  (AskedChoice{"3 targets exist already and differ from their sources, the first of them:\r\n"
                               "photos/p1.jpg\r\nWhat should be done with them?",
                               {"Replace all", "Replace older", "Skip those", "Cancel"},
                               "Targets exist"}));
        Requests again;
        if (c.overwrite != nullptr)
            again.push_back(request(Return + Entries{{"FromName", "Desk One"},
                                                     {"FromPath", "C:\\work\\a.txt"},
                                                     {"FromPath2", "C:\\work\\photos"},
                                                     {"ToName", "node-a"},
                                                     {"ToPath", "C:\\data"},
                                                     {"Overwrite", c.overwrite},
                                                     {"moxAction", "Copy"}}));
        EXPECT_EQ(takeRequests(), again) << c.overwrite;
    }
}

// None of the first four reports is asked about. Two do not match the job sent, one by its target
// path and one by a number with "0" appended. The Done report ends the job, so the conflicts
// reported after it are ignored.
TEST_F(JobCommandsTest, OnlyTheWindowsOwnJobsThatStoppedForTargetsAreAskedAbout)
{
    const auto uploadPhotos = [&] { remote().upload("C:\\work", {{"photos", true}}); };
    const protocol::RequestState sent = sendAndTake(uploadPhotos);
    protocol::RequestState otherPaths = withConflicts(sent, 1, "photos/p1.jpg");
    otherPaths.toPath = "C:\\elsewhere\\photos";
    protocol::RequestState otherNumber = withConflicts(sent, 1, "photos/p1.jpg");
    otherNumber.spoolNumber += "0";
    protocol::RequestState done = sent;
    // Reported Done, this finish ends the job it matches.
    done.phase = protocol::RequestPhase::Done;
    // The job finishes once: what is heard of it afterwards is no news.
    for (const protocol::RequestState& state :
         {otherPaths, otherNumber, done, withConflicts(sent, 1, "p1.jpg")})
        finish(state);
    EXPECT_TRUE(m_dialogs.choicesAsked().empty());

    // A job that failed for a reason other than its targets gives neither a question nor a box.
    protocol::RequestState failedOtherwise = sendAndTake(uploadPhotos);
    failedOtherwise.reason = "Upload of photos failed: the node is not there";
    finish(failedOtherwise);
    EXPECT_TRUE(m_dialogs.choicesAsked().empty());
    EXPECT_TRUE(m_dialogs.shown().empty());

    // Two identical conflict reports for one job give one question. The answer queue is empty
    // here, so nothing is sent again.
    const protocol::RequestState again = sendAndTake(uploadPhotos);
    finish(withConflicts(again, 1, "photos/p1.jpg"));
    finish(withConflicts(again, 1, "photos/p1.jpg"));
    ASSERT_EQ(m_dialogs.choicesAsked().size(), 1u);
    EXPECT_EQ(m_dialogs.choicesAsked().front().text,
              "1 target exists already and differs from its source:\r\nphotos/p1.jpg\r\nWhat should be done "
              "with it?");
    EXPECT_EQ(takeRequests(), Requests{});
}

// The engine frees a request's number once it takes the file: the same job sent again gets the same
// number while the first still runs, and each finish belongs to its own.
TEST_F(JobCommandsTest, TheSameJobSentTwiceUnderOneNumberIsAskedAboutForTheOneThatStopped)
{
    // The second send comes while the first is still waiting for its finish. sendAndTake has
    // already taken the first request file, so its number is free and the second job gets it
    // again, as the assertion checks.
    const auto uploadPhotos = [&] { remote().upload("C:\\work", {{"photos", true}}); };
    const protocol::RequestState first = sendAndTake(uploadPhotos);
    const protocol::RequestState second = sendAndTake(uploadPhotos);
    ASSERT_EQ(first.spoolNumber, second.spoolNumber);
    protocol::RequestState firstDone = first;
    firstDone.phase = protocol::RequestPhase::Done;
    // Choice 2 is "Skip those", which appears below as Overwrite=Skip.
    m_dialogs.setNextChoice(2);

    // The first job's Done report must not end the second job, which shares its number and paths.
    finish(firstDone);
    finish(withConflicts(second, 2, "photos/p1.jpg"));

    EXPECT_EQ(m_dialogs.choicesAsked().size(), 1u);
    EXPECT_EQ(takeRequests(), Requests{request(Return + Entries{{"FromName", "Desk One"},
                                                                {"FromPath", "C:\\work\\photos"},
                                                                {"ToName", "node-a"},
                                                                {"ToPath", "C:\\data\\photos"},
                                                                {"Overwrite", "Skip"},
                                                                {"moxAction", "Copy"}})});
}

// The list on show did not name the target, so no question came first; the engine's refusal is
// then offered to be overruled.
TEST_F(JobCommandsTest, ASingleFileRefusedForItsTargetIsOfferedToBeReplaced)
{
    // The fields an upload of a.txt and a copy or rename of r.txt to late.txt send. The resent
    // request adds Overwrite=Yes and the action to them.
    const Entries upload{{"FromName", "Desk One"},
                         {"FromPath", "C:\\work\\a.txt"},
                         {"ToName", "node-a"},
                         {"ToPath", "C:\\data\\a.txt"}};
    const Entries duplicate{
        {"FromPath", "C:\\data\\r.txt"}, {"ToName", "node-a"}, {"ToPath", "C:\\data\\late.txt"}};
    const struct
    {
        const char* button;
        const char* typedBox; // the box typed into before the click
        const char* typed;
        Entries sent;
        const char* action;
        int answer;
    } cases[] = {
        {"Upload", "LFilename", "C:\\work\\a.txt", upload, "Copy", Yes},
        {"Upload", "LFilename", "C:\\work\\a.txt", upload, "Copy", No},
        {"RCopy", "RFilename", "C:\\data\\late.txt", duplicate, "Copy", Yes},
        {"RRename", "RFilename", "C:\\data\\late.txt", duplicate, "Rename", Yes},
    };
    // r.txt is selected once, before the loop, as the source for the RCopy and RRename cases.
    clickRemoteFile("r.txt");
    for (const auto& c : cases) {
        const std::size_t shownBefore = m_dialogs.shown().size();
        const protocol::RequestState sent = sendAndTake([&] {
            type(c.typedBox, c.typed);
            click(c.button);
        });
        // The target is not in the list on show, so no question comes before the send.
        EXPECT_EQ(m_dialogs.shown().size(), shownBefore) << c.button;
        protocol::RequestState refused = sent;
        const std::string target = refused.toPath + " on node-a";
        // The reason is built with protocol::targetExistsText, so the window can tell from it that
        // the engine refused because of the target. The target is the request's path followed by "
        // on node-a".
        refused.reason = "It failed: " + protocol::targetExistsText(target);
        m_dialogs.setNextAnswer(c.answer);

        finish(refused);

        EXPECT_EQ(m_dialogs.shown().back(),
                  (ShownBox{"The target exists already. Do you want to replace it?\r\n" + target, 4 + 0x20,
                            "Target exists"}))
            << c.button;
        Requests again;
        // Only a Yes sends the job again, and nothing is sent on No.
        if (c.answer == Yes)
            again.push_back(
                request(Return + c.sent + Entries{{"Overwrite", "Yes"}, {"moxAction", c.action}}));
        EXPECT_EQ(takeRequests(), again) << c.button;
    }
    // A single-file refusal is asked as a Yes/No question, never as the four-way choice a folder
    // job gets.
    EXPECT_TRUE(m_dialogs.choicesAsked().empty());
}

// A selection larger than one request file becomes several jobs, each whole, none over the bound,
// every source in exactly one of them and in its order.
TEST(TransferJobs, ASelectionTooLargeForOneRequestIsSplitIntoJobsThatHoldItAll)
{
    // 3000 sources, each name padded with 40 bytes, so one request file cannot hold them all.
    // Every seventh is marked as a folder, and paths holds the full source paths in their order.
    SourceEntries sources;
    std::vector<std::string> paths;
    for (int n = 0; n < 3000; ++n) {
        sources.push_back({"entry number " + std::to_string(n) + std::string(40, 'x'), n % 7 == 0});
        paths.push_back("C:\\work\\" + sources.back().name);
    }
    const window::JobPlaces places{"Desk One", "C:\\work", "node-a", "C:\\data"};

    const std::vector<protocol::Request> jobs = window::transferJobs(
        protocol::Action::Copy, "C:\\MOX\\Return", places, sources, protocol::OverwriteChoice::Refuse);

    // The split must give several jobs, each within MaxRequestBytes. A job holding more than one
    // path names the target folder itself as its ToPath.
    ASSERT_GT(jobs.size(), 1u);
    std::vector<std::string> named;
    for (const protocol::Request& job : jobs) {
        EXPECT_LE(protocol::requestBytes(job), protocol::MaxRequestBytes);
        EXPECT_EQ(job.fromName, "Desk One");
        EXPECT_EQ(job.toName, "node-a");
        if (!job.morePaths.empty()) {
            EXPECT_EQ(job.toPath, "C:\\data");
        }
        // Joining each job's paths in turn must give back exactly the original list, with no
        // source lost, repeated or out of order.
        const std::vector<std::string> own = protocol::requestPaths(job);
        named.insert(named.end(), own.begin(), own.end());
    }
    EXPECT_EQ(named, paths);
}

TEST(TransferJobs, OneSourceNamesItsOwnPlaceInTheTargetFolder)
{
    // No source machine is named and the target is the root C:\. A single source's target path is
    // joined as C:\sub, with no doubled backslash.
    const window::JobPlaces places{std::nullopt, "C:\\data", "node-a", "C:\\"};
    const std::vector<protocol::Request> jobs = window::transferJobs(
        protocol::Action::Move, "R", places, {{"sub", true}}, protocol::OverwriteChoice::Skip);

    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front().fromName, std::nullopt);
    EXPECT_EQ(jobs.front().fromPath, "C:\\data\\sub");
    EXPECT_EQ(jobs.front().toPath, "C:\\sub");
    EXPECT_EQ(jobs.front().overwrite, protocol::OverwriteChoice::Skip);
    // No sources at all give no jobs.
    EXPECT_TRUE(
        window::transferJobs(protocol::Action::Copy, "R", places, {}, protocol::OverwriteChoice::Refuse)
            .empty());
}

} // namespace

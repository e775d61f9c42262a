/*
 * Tests the engine watch, which judges from the input directory, the engine's lock file, its log
 * and the return databank whether an engine runs, answers without a lock, or is kept from starting
 * by another program, along with the functions that put such a state and a listing's fill into
 * plain English. The fixture builds a databank over a prefix of its own with a fake clock set at
 * Now. Its helpers play an engine or another program by holding locks through real file handles,
 * write requests with back-dated times, and answer requests in the return databank. A last test
 * drives a return poller against a window that records the progress shown at each handling of
 * events.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "engine_link/engine_status.h"
#include "engine_link/return_poller.h"
#include "engine_link/window_port.h"
#include "platform/process_identity.h"
#include "platform/services.h"
#include "protocol/engine_files.h"
#include "protocol/return_databank.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_prefix.h"

namespace {

using basics::DateTime;
using engine_link::EngineState;

// The fake clock starts here, and the text tests compare against it: a stop on this same day shows
// only its time, while a stop on the day before shows its date as well.
const DateTime Now{2004, 12, 11, 22, 24, 5, 0};

// A look at the engine's files over a prefix of its own: C:\MOX\In is the input directory, the
// engine's lock file and log lie beside it; the clock stands where the test puts it.
class EngineWatchTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    EngineWatchTest()
    {
        std::filesystem::create_directories(hostC("Prog"));
        // The engine's lock file and log lie in C:\MOX, one level above this input directory.
        std::filesystem::create_directories(hostC("MOX/In"));
        // The location databank names the input directory and the return databank the watch reads.
        write("FileLoc",
              "Temporary path=C:\\Prog\r\nVORN_MOX_Input=C:\\MOX\\In\r\nVORN_MOX_Return=C:\\MOX\\Return\r\n");
    }

    // Plays an engine that holds its locks: the input directory, the lock file, or both; it names its
    // process (this test's, which runs) in the lock file, as an engine does.
    void engineHolds(const std::string& path, platform::OpenMode mode)
    {
        // The identity names the process running this test, so the watch finds a live process
        // behind the lock.
        programHolds(path, mode);
        write("MOX/mox-engine.lock", protocol::engineLockIdentity(platform::currentProcessId()));
    }
    // Plays another program that holds a lock and writes nothing.
    void programHolds(const std::string& path, platform::OpenMode mode)
    {
        // The handle stays in m_engineLocks, so the lock lasts until engineStops clears the vector
        // and the handles are destroyed.
        m_engineLocks.push_back(m_files.open(path, mode));
        // An ASSERT inside a void helper ends only the helper, not the test, when it fails.
        ASSERT_TRUE(m_engineLocks.back()->tryLock());
    }
    // Plays an engine that takes request number and answers it, without taking any lock.
    void answerWithoutLock(const std::string& number)
    {
        // Removing the request file plays the engine taking the request.
        std::filesystem::remove(hostC("MOX/In/" + number));
        // Each answer longer than the one before, so that it shows within one tick of the file clock.
        m_answers += "x";
        // New=Yes with an answer that names the request is what an answered request looks like in
        // the return databank.
        write("MOX/Return", "CurrentDir=C:\\\r\nNew=Yes\r\nanswer=" + number + m_answers + "\r\n");
    }
    void engineStops() { m_engineLocks.clear(); }
    // A request file written seconds before the clock's now.
    void request(const std::string& name, int secondsAgo)
    {
        write("MOX/In/" + name, "moxAction=Call_Directory\r\n");
        // Example: with the clock at Now (22:24:05), secondsAgo 75 gives a write time of 22:22:50,
        // which the watch reports as a 75 second wait.
        const auto written = std::chrono::sys_time<std::chrono::nanoseconds>(
                                 std::chrono::nanoseconds(m_clock.nanosecondsSinceEpoch())) -
                             std::chrono::seconds(secondsAgo);
        // The time is cast to the file clock's duration and converted from system time, because
        // last_write_time takes only a file_clock time point.
        std::filesystem::last_write_time(
            hostC("MOX/In/" + name),
            std::chrono::file_clock::from_sys(
                std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(written)));
    }

    testsupport::FakeClock m_clock{Now};
    testsupport::FakeEnvironment m_environment{"C:\\Prog"};
    platform::HostProcessStarter m_processes{m_drives};
    // m_data must be declared after the fake services it is built from, and m_watch after m_data,
    // since members are built in order of declaration.
    databank::Data m_data{{m_drives, m_files, m_clock, m_environment, m_processes}};
    engine_link::EngineWatch m_watch{m_data};
    std::vector<std::unique_ptr<platform::File>> m_engineLocks;
    std::string m_answers;
};

TEST_F(EngineWatchTest, AnEngineRunsWhileItHoldsEitherOfItsLocks)
{
    // A lock file with no one holding it does not count as a running engine.
    write("MOX/mox-engine.lock", "");
    EXPECT_FALSE(m_watch.look().running);
    engineHolds("C:\\MOX\\In", platform::OpenMode::Directory);
    EXPECT_TRUE(m_watch.look().running);
    engineStops();
    engineHolds("C:\\MOX\\mox-engine.lock", platform::OpenMode::Append);
    EXPECT_TRUE(m_watch.look().running) << "an engine that locks only the lock file";
    engineStops();
    EXPECT_FALSE(m_watch.look().running);
    engineHolds("C:\\MOX\\In", platform::OpenMode::Directory);
    engineHolds("C:\\MOX\\mox-engine.lock", platform::OpenMode::Append);
    // Both locks held at once still reads as running, so the look must not need either lock for
    // itself.
    EXPECT_TRUE(m_watch.look().running) << "the look took no lock that would stand in the engine's way";
}

// The lock is held, but no engine of this user names itself in the lock file: another program took
// it (a user's flock, a program of another build), and no engine can start while it holds it.
TEST_F(EngineWatchTest, ALockHeldByAnotherProgramIsToldFromARunningEngine)
{
    struct Case
    {
        const char* what;
        // For a non-null lockFile, the test writes that content and another program takes the
        // lock, so no live engine is named.
        const char* lockFile; // its content; nullptr: the engine's own identity
        bool lockDirectory;
        bool running;
        bool lockHeldElsewhere;
    };
    // Names a process number that this test treats as an engine that has ended, so a lock file
    // holding it names no running engine.
    const std::string ended = protocol::engineLockIdentity(0x7ffffffe);
    const Case cases[] = {
        {"an engine", nullptr, true, true, false},
        {"a program that locked the lock file", "", false, false, true},
        {"a program that locked the input directory", "", true, false, true},
        {"a lock file naming an engine that ended", ended.c_str(), false, false, true},
        {"a lock file naming something else", "pid 1\r\n", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lockFile == nullptr)
            engineHolds(c.lockDirectory ? "C:\\MOX\\In" : "C:\\MOX\\mox-engine.lock",
                        c.lockDirectory ? platform::OpenMode::Directory : platform::OpenMode::Append);
        else {
            write("MOX/mox-engine.lock", c.lockFile);
            programHolds(c.lockDirectory ? "C:\\MOX\\In" : "C:\\MOX\\mox-engine.lock",
                         c.lockDirectory ? platform::OpenMode::Directory : platform::OpenMode::Append);
        }
        const EngineState state = m_watch.look();
        EXPECT_EQ(state.running, c.running);
        EXPECT_EQ(state.lockHeldElsewhere, c.lockHeldElsewhere);
        // Releasing the locks after each case lets the next case start with nothing held.
        engineStops();
    }
    write("MOX/mox-engine.lock", "");
    // A lock only counts as held elsewhere while some program actually holds it.
    EXPECT_FALSE(m_watch.look().lockHeldElsewhere) << "a lock file nobody holds";
}

// An engine that follows the protocol without our locks takes each request and answers it; the
// window tells it from no engine at all, where requests only wait.
TEST_F(EngineWatchTest, RequestsTakenAndAnsweredWithoutALockTellOfAnEngineAnswering)
{
    EXPECT_FALSE(m_watch.look().answering) << "nothing seen yet";
    request("1", 0);
    // A request nobody has taken yet is no sign of an engine answering.
    EXPECT_FALSE(m_watch.look().answering) << "a request waits";
    answerWithoutLock("1");
    EngineState state = m_watch.look();
    EXPECT_TRUE(state.answering);
    // An engine answering without a lock is never reported as running.
    EXPECT_FALSE(state.running);
    // Three seconds is below UnansweredSeconds, so the fresh request does not yet count against
    // the engine.
    request("2", 3);
    EXPECT_TRUE(m_watch.look().answering) << "a request that just came";
    answerWithoutLock("2");
    EXPECT_TRUE(m_watch.look().answering);

    // One second past UnansweredSeconds, the waiting request tells the watch the engine has gone.
    request("3", engine_link::EngineWatch::UnansweredSeconds + 1);
    state = m_watch.look();
    EXPECT_FALSE(state.answering) << "a request left waiting: the engine is gone";
    EXPECT_FALSE(state.running);
}

TEST_F(EngineWatchTest, RequestsThatVanishWithoutAnAnswerTellOfNoEngine)
{
    // The return databank starts out with no new answer, so a vanished request alone can show no
    // engine answering.
    write("MOX/Return", "New=No\r\n");
    request("1", 0);
    EXPECT_FALSE(m_watch.look().answering);
    // The window took its own request back (a cancel): the return databank stands unchanged.
    std::filesystem::remove(hostC("MOX/In/1"));
    EXPECT_FALSE(m_watch.look().answering);
    // Our engine holds the lock: it runs, and answers are its own.
    request("2", 0);
    // This look sees request 2 waiting before the engine takes its lock.
    m_watch.look();
    engineHolds("C:\\MOX\\In", platform::OpenMode::Directory);
    answerWithoutLock("2");
    const EngineState state = m_watch.look();
    EXPECT_TRUE(state.running);
    // The answer came from the engine that holds the lock, so the watch reports running and not
    // answering.
    EXPECT_FALSE(state.answering);
}

TEST_F(EngineWatchTest, OnlyRequestsCountAsWaitingAndTheOldestSetsTheWait)
{
    request("1", 15);
    request("12", 75);
    // Names with a leading zero, letters or an extension, and names starting with a dot, are not
    // requests, however long they have waited.
    for (const char* other : {"01", "a", "1.tmp", ".3"})
        request(other, 3600);
    // A directory named like a request is not counted either.
    std::filesystem::create_directories(hostC("MOX/In/7"));
    const EngineState state = m_watch.look();
    EXPECT_EQ(state.waitingRequests, 2);
    // The oldest counted request is 75 seconds old; the 3600 second files are ignored, so they set
    // no wait.
    EXPECT_EQ(state.oldestWaitSeconds, 75);
    std::filesystem::remove_all(hostC("MOX/In"));
    EXPECT_EQ(m_watch.look().waitingRequests, 0) << "no input directory, nothing waits";
}

TEST_F(EngineWatchTest, AnEngineSeenRunningIsStoppedSinceTheLookThatFoundItGone)
{
    engineHolds("C:\\MOX\\In", platform::OpenMode::Directory);
    EXPECT_EQ(m_watch.look().stoppedSince, std::nullopt);
    engineStops();
    // The stop is dated at the look that first finds the engine gone, 10 seconds on, and not at
    // the moment the locks were released.
    m_clock.advance(10);
    const DateTime stopped = m_clock.now();
    EXPECT_EQ(m_watch.look().stoppedSince, stopped);
    m_clock.advance(60);
    EXPECT_EQ(m_watch.look().stoppedSince, stopped) << "later looks keep the first moment";
    engineHolds("C:\\MOX\\In", platform::OpenMode::Directory);
    EXPECT_EQ(m_watch.look().stoppedSince, std::nullopt);
}

TEST_F(EngineWatchTest, AnEngineNeverSeenRunningIsStoppedSinceItsLogLastChanged)
{
    EXPECT_EQ(m_watch.look().stoppedSince, std::nullopt) << "no log tells nothing";
    // A fresh watch has never seen the engine running, so it must date the stop from the log's
    // modification time.
    engine_link::EngineWatch later(m_data);
    const DateTime lastWord{2004, 12, 10, 8, 0, 1, 0};
    write("MOX/mox-engine.log", "2004-12-10 08:00:01 stopped\r\n");
    // The watch goes by the file's modification time, which this sets to the moment the log line
    // names.
    testsupport::setModified(hostC("MOX/mox-engine.log"), lastWord);
    EXPECT_EQ(later.look().stoppedSince, lastWord);
}

struct TextCase
{
    const char* what;
    EngineState state;
    bool requestJustWritten;
    const char* text;
};

TEST(EngineStatusTextTest, EachStateOfTheEngineInPlainEnglish)
{
    const DateTime today{2004, 12, 11, 21, 5, 9, 0};
    const DateTime yesterday{2004, 12, 10, 23, 59, 0, 0};
    // The state fields go in the order running, waiting requests, oldest wait in seconds, stopped
    // since, lock held elsewhere, answering. Waits are shown in their two largest units: 245 s is
    // 4 min 5 s, and 7500 s is 2 h 5 min, with the leftover seconds dropped.
    const TextCase cases[] = {
        {"idle", {true, 0, std::nullopt, std::nullopt}, false, "Engine running"},
        {"idle after a request", {true, 0, std::nullopt, std::nullopt}, true, "Engine running"},
        {"busy",
         {true, 1, 12, std::nullopt},
         false,
         "Engine running, busy: 1 request waiting, the oldest for 12 s"},
        {"busy for minutes",
         {true, 3, 245, std::nullopt},
         false,
         "Engine running, busy: 3 requests waiting, the oldest for 4 min 5 s"},
        {"busy for hours",
         {true, 2, 7500, std::nullopt},
         false,
         "Engine running, busy: 2 requests waiting, the oldest for 2 h 5 min"},
        {"stopped today",
         {false, 0, std::nullopt, today},
         false,
         "Engine not running since 21:05:09; no request waiting"},
        {"stopped yesterday",
         {false, 4, 60, yesterday},
         false,
         "Engine not running since 10.12.2004 23:59:00; 4 requests waiting"},
        {"stopped, nothing tells since when",
         {false, 1, 3, std::nullopt},
         false,
         "Engine not running; 1 request waiting"},
        {"a request written while stopped",
         {false, 1, 0, today},
         true,
         "Engine not running since 21:05:09: the request waits until an engine starts; 1 request waiting"},
        {"the lock held by another program",
         {false, 2, 30, today, true, false},
         false,
         "Engine not running: another program holds the engine's lock, so no engine can start; "
         "2 requests waiting"},
        {"an engine answering without a lock",
         {false, 0, std::nullopt, today, false, true},
         true,
         "Engine answering"},
        {"an engine answering, busy",
         {false, 1, 4, today, false, true},
         false,
         "Engine answering, busy: 1 request waiting, the oldest for 4 s"},
    };
    // requestJustWritten adds the note that the request waits only while no engine is running; a
    // running or answering engine shows no such note.
    for (const TextCase& c : cases)
        EXPECT_EQ(engine_link::engineStatusText(c.state, Now, c.requestJustWritten), c.text) << c.what;
}

TEST(EngineStatusTextTest, TheListingOnShowAndHowFarItHasFilled)
{
    EXPECT_EQ(engine_link::listingPlaceText("", ""), "No listing shown yet");
    EXPECT_EQ(engine_link::listingPlaceText("node-a", "C:\\data"), "Showing C:\\data on node-a");
    // An empty node leaves out the "on" part.
    EXPECT_EQ(engine_link::listingPlaceText("", "C:"), "Showing C:");
    EXPECT_EQ(engine_link::fillProgressText(0, 40000), "listing\u2026 0 of 40000");
    EXPECT_EQ(engine_link::fillProgressText(39999, 40000), "listing\u2026 39999 of 40000");
    // The progress text empties once every entry is shown, and so it does at once for an empty
    // listing.
    EXPECT_EQ(engine_link::fillProgressText(40000, 40000), "");
    EXPECT_EQ(engine_link::fillProgressText(0, 0), "") << "an empty listing is filled at once";
}

// The window as a refresh reports its progress to it, due to handle its events after every entry;
// the rest does nothing.
class ProgressWindow : public engine_link::WindowPort
{
  public:
    std::string returnFilePath() const override { return "C:\\ret"; }
    void setCurrentRemoteDir(const std::string&) override {}
    // Files and directories are counted together, since the progress covers both lists.
    int remoteFileCount() const override { return entries; }
    int remoteDirectoryCount() const override { return 0; }
    void clearRemoteFiles() override { entries = 0; }
    void clearRemoteDirectories() override {}
    void appendRemoteFiles(const std::vector<engine_link::ListedEntry>& files) override
    {
        entries += static_cast<int>(files.size());
    }
    void appendRemoteDirectories(const std::vector<std::string>& names) override
    {
        entries += static_cast<int>(names.size());
    }
    int showMessage(const std::string&, std::int32_t, const std::string&) override { return 1; }
    void log(std::string_view) override {}
    // Records how far the progress stood each time the poller handled events, so the test can see
    // progress shown partway through a fill.
    void processEvents() override { shownAtEvents.push_back(lastShown); }
    // Events are always due, so the poller handles them whenever it checks for them.
    bool eventsDue() override { return true; }
    void showListingPlace(const std::string& listedNode, const std::string& listedDirectory) override
    {
        node = listedNode;
        directory = listedDirectory;
    }
    void showFillProgress(std::int64_t shown, std::int64_t total) override
    {
        // Each report must match what has been appended so far, so progress cannot run ahead of
        // the lists.
        EXPECT_EQ(shown, entries) << "the progress counts what is in the lists";
        lastShown = shown;
        lastTotal = total;
    }

    int entries = 0;
    std::string node;
    std::string directory;
    // -1 means no progress was ever shown.
    std::int64_t lastShown = -1;
    std::int64_t lastTotal = -1;
    std::vector<std::int64_t> shownAtEvents;
};

TEST_F(EngineWatchTest, ARefreshReportsItsListingAndHowFarItHasFilled)
{
    protocol::ListingAnswer listing{"node-b", "C:\\big", {}};
    for (int n = 1; n <= 5; ++n)
        listing.entries.push_back({"e" + std::to_string(n), n == 2, 1, "11.12.2004 22:24:05"});
    // The listing goes to C:\ret, the path the window gives as its return file, so the poller's
    // tick reads it.
    protocol::ReturnWriter(m_data, "C:\\ret").writeListing(listing);
    ProgressWindow window;
    engine_link::ReturnPoller(m_data, window).tick();
    EXPECT_EQ(window.node, "node-b");
    EXPECT_EQ(window.directory, "C:\\big");
    EXPECT_EQ(window.lastTotal, 5);
    EXPECT_EQ(window.lastShown, 5) << "the fill ends complete, so the progress goes";
    ASSERT_FALSE(window.shownAtEvents.empty());
    // A first recorded value below 5 shows events were handled before the fill ended.
    EXPECT_LT(window.shownAtEvents.front(), 5) << "the user sees the progress while the lists fill";
}

} // namespace

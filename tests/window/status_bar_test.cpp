#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "engine_link/engine_status.h"
#include "protocol/request_states.h"
#include "protocol/return_databank.h"
#include "tests/support/window_fixture.h"
#include "window/list_controls.h"
#include "window/status_bar.h"

namespace {

// Long enough that only a listing that never comes makes a wait fail.
constexpr int Patience = 20000; // ms

// The window with its status bar and its watch on the return databank, against an engine played
// by the test.
class StatusBarTest : public windowtest::WindowTest
{
  protected:
    StatusBarTest()
    {
        writeCluster({"node-a"});
        write("MOX/Input/.keep", "");
    }

    void start()
    {
        startWindow();
        m_window->show();
    }

    // Plays the engine publishing a listing of the names: the whole databank put in place at once.
    void enginePublishes(const std::string& directory, const std::vector<std::string>& names)
    {
        protocol::ListingAnswer listing{"node-a", directory, {}};
        for (const std::string& name : names)
            listing.entries.push_back({name, false, 1, "11.12.2004 22:24:05"});
        databank::Data engine{services()};
        protocol::ReturnWriter(engine, "C:\\MOX\\Return").writeListing(listing);
    }
    // Plays an engine that starts, holding the lock on its input directory, or stops.
    void engineStarts()
    {
        m_engineLock = m_files.open("C:\\MOX\\Input", platform::OpenMode::Directory);
        ASSERT_TRUE(m_engineLock->tryLock());
    }
    void engineStops() { m_engineLock.reset(); }
    void removeRequests()
    {
        for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
            if (item.path().filename() != ".keep")
                std::filesystem::remove(item.path());
    }

    QTimer* timer() const { return control<QTimer>("RRefresh"); }
    QFileSystemWatcher* watch() const { return m_window->findChild<QFileSystemWatcher*>("ReturnWatch"); }
    std::string status(const char* section) const { return control<QLabel>(section)->text().toStdString(); }
    int remoteFiles() const { return control<window::FileTable>("RFileList")->count(); }
    bool shows(const std::string& name) const
    {
        return window::entriesOf(*control<window::FileTable>("RFileList")) == std::vector<std::string>{name};
    }
    // Dates the waiting requests back by seconds on the window's clock.
    void requestsWrittenAgo(int seconds)
    {
        const auto written = std::chrono::sys_time<std::chrono::nanoseconds>(
                                 std::chrono::nanoseconds(m_clock.nanosecondsSinceEpoch())) -
                             std::chrono::seconds(seconds);
        for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
            if (item.path().filename() != ".keep")
                std::filesystem::last_write_time(
                    item.path(),
                    std::chrono::file_clock::from_sys(
                        std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(written)));
    }
    void tick()
    {
        QTimerEvent event(timer()->timerId());
        QCoreApplication::sendEvent(timer(), &event);
    }

    std::unique_ptr<platform::File> m_engineLock;
};

TEST_F(StatusBarTest, AChangedReturnDatabankIsShownWithoutWaitingForTheTimer)
{
    start();
    timer()->stop();
    ASSERT_NE(watch(), nullptr);
    enginePublishes("C:\\data", {"first.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("first.txt"); }, Patience));
    enginePublishes("C:\\data", {"second.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("second.txt"); }, Patience))
        << "the watch outlives the databank it was set on";
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(StatusBarTest, TheTimerStillShowsWhatALostWatchMissesAndSetsTheWatchAgain)
{
    start();
    ASSERT_TRUE(timer()->isActive());
    watch()->removePaths(watch()->directories());
    enginePublishes("C:\\data", {"first.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("first.txt"); }, Patience));
    EXPECT_FALSE(watch()->directories().isEmpty()) << "the tick set the watch again";

    timer()->stop();
    enginePublishes("C:\\data", {"second.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("second.txt"); }, Patience));
}

TEST_F(StatusBarTest, AChangeWhileATickFillsTheListsGetsATickOfItsOwn)
{
    start();
    timer()->stop();
    enginePublishes("C:\\data", {"first.txt", "more.txt"});
    // The engine answers again while the lists fill; the tick under way shows the first answer.
    bool answered = false;
    auto* files = control<window::FileTable>("RFileList");
    QObject::connect(files->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (!answered) {
            answered = true;
            enginePublishes("C:\\data", {"second.txt"});
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("second.txt"); }, Patience));
}

// An empty listing makes each tick write the flags again; those writes of the window's own must not
// come back through the watch as ticks, or the window would refresh without end.
TEST_F(StatusBarTest, TheWindowsOwnWritesCallForNoTick)
{
    // Swap files beside the return databank: each write of a flag comes and goes in its folder.
    writeDatabank("FileLoc", {{"VORN_MOX_Input", "C:\\MOX\\Input"},
                              {"VORN_MOX_Return", "C:\\MOX\\Return"},
                              {"OLMK Settings", "C:\\MOX\\Settings"},
                              {"OLMK Cluster Nodes", "C:\\MOX\\Nodes"},
                              {"Temporary path", "C:\\MOX"}});
    start();
    timer()->stop();
    enginePublishes("C:\\empty", {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->state().CurrentRemoteDir == "C:\\empty"; }, Patience));
    const auto refreshes = [&] {
        const std::string log = programLog();
        std::size_t count = 0;
        for (auto at = log.find("Determined to refresh"); at != std::string::npos;
             at = log.find("Determined to refresh", at + 1))
            ++count;
        return count;
    };
    QTest::qWait(300);
    const std::size_t settled = refreshes();
    QTest::qWait(500);
    EXPECT_EQ(refreshes(), settled);
}

TEST_F(StatusBarTest, TheBarShowsTheListingOnShowAndTheEnginesState)
{
    start();
    timer()->stop();
    EXPECT_EQ(status("StatusPlace"), "Waiting for the listing of node-a\u2026");
    EXPECT_EQ(status("StatusEngine"),
              "Engine not running: the request waits until an engine starts; 1 request waiting")
        << "start-up's node pick wrote a request while no engine runs";

    removeRequests();
    engineStarts();
    enginePublishes("C:\\data\\sub", {"a.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return remoteFiles() == 1; }, Patience));
    EXPECT_EQ(status("StatusPlace"), "Showing C:\\data\\sub on node-a");
    EXPECT_EQ(status("StatusFill"), "") << "the fill is over";
    EXPECT_EQ(status("StatusEngine"), "Engine running");

    QTest::mouseClick(control<QWidget>("Lower"), Qt::LeftButton);
    requestsWrittenAgo(130);
    tick();
    EXPECT_EQ(status("StatusEngine"), "Engine running, busy: 1 request waiting, the oldest for 2 min 10 s");

    engineStops();
    tick();
    EXPECT_EQ(status("StatusEngine"), "Engine not running since 22:24:05; 1 request waiting");
    QTest::mouseClick(control<QWidget>("Lower"), Qt::LeftButton);
    EXPECT_EQ(
        status("StatusEngine"),
        "Engine not running since 22:24:05: the request waits until an engine starts; 2 requests waiting");
}

// An engine that follows the request and return protocol but takes none of our locks answers every
// click: the bar says it answers, and says "not running" again once a request is left waiting.
TEST_F(StatusBarTest, AnEngineThatAnswersWithoutALockIsShownAnswering)
{
    start();
    timer()->stop();
    EXPECT_EQ(status("StatusEngine"),
              "Engine not running: the request waits until an engine starts; 1 request waiting");

    removeRequests();
    enginePublishes("C:\\data", {"a.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("a.txt"); }, Patience));
    tick();
    EXPECT_EQ(status("StatusEngine"), "Engine answering");

    QTest::mouseClick(control<QWidget>("Lower"), Qt::LeftButton);
    requestsWrittenAgo(engine_link::EngineWatch::UnansweredSeconds + 1);
    tick();
    EXPECT_EQ(status("StatusEngine"), "Engine not running; 1 request waiting") << "nothing took the request";
}

protocol::RequestState transfer(std::uint64_t id, const std::string& from, const std::string& to,
                                protocol::RequestPhase phase, const std::string& name)
{
    protocol::RequestState state;
    state.id = id;
    state.spoolNumber = std::to_string(id);
    state.action = "Copy";
    state.fromNode = from;
    state.fromPath = "C:\\data\\" + name;
    state.toNode = to;
    state.toPath = "C:\\Documents\\" + name;
    state.phase = phase;
    if (phase == protocol::RequestPhase::Failed)
        state.reason = "The disk <b>is</b> full";
    return state;
}

// The bar says when a transfer the engine carried out ends, once, and for a while; what had ended
// before the window looked is not news.
TEST_F(StatusBarTest, SaysWhenATransferEnds)
{
    using protocol::RequestPhase;
    const std::string statesFile = "C:\\MOX\\mox-engine.states";
    databank::Data engine{services()};
    const auto publish = [&](std::uint64_t nextId, std::vector<protocol::RequestState> requests) {
        protocol::writeStates(engine, statesFile, {nextId, std::move(requests)});
    };
    const auto old = transfer(1, "node-a", "Desk One", RequestPhase::Done, "old.txt");
    publish(2, {old});
    start();
    auto* view = m_window->findChild<QTableView*>("TransfersList");
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* list = view->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 1; }, Patience)) << "the window looked";
    EXPECT_EQ(status("StatusNotice"), "");

    publish(3, {old, transfer(2, "node-a", "Desk One", RequestPhase::Running, "a.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 2; }, Patience));
    EXPECT_EQ(status("StatusNotice"), "");
    publish(3, {old, transfer(2, "node-a", "Desk One", RequestPhase::Done, "a.txt")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return status("StatusNotice") == "Download of a.txt finished"; }, Patience))
        << status("StatusNotice");

    // One that ends before the window saw it wait or run is news too, and a listing is none.
    auto listing = transfer(4, "", "node-a", RequestPhase::Done, "");
    listing.action = "Call_Directory";
    publish(5, {old, transfer(2, "node-a", "Desk One", RequestPhase::Done, "a.txt"),
                transfer(3, "Desk One", "node-a", RequestPhase::Failed, "b.txt"), listing});
    EXPECT_TRUE(QTest::qWaitFor([&] { return status("StatusNotice") == "Upload of b.txt failed"; }, Patience))
        << status("StatusNotice");
    EXPECT_EQ(control<QLabel>("StatusNotice")->toolTip().toStdString(),
              "<qt>Failed: The disk &lt;b&gt;is&lt;/b&gt; full</qt>");

    auto* noticeTimer = control<QTimer>("StatusNoticeTimer");
    ASSERT_TRUE(noticeTimer->isActive());
    EXPECT_EQ(noticeTimer->interval(), window::StatusBar::NoticeMs);
    QTimerEvent event(noticeTimer->timerId());
    QCoreApplication::sendEvent(noticeTimer, &event);
    EXPECT_EQ(status("StatusNotice"), "") << "the notice goes after a while";
}

} // namespace

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <pthread.h>

#include "platform/directory_watch.h"
#include "platform/stop_signals.h"
#include "tests/platform/file_system_fixture.h"
#include "tests/support/host_helpers.h"

namespace {

// Long enough that a wait which is not woken makes the test fail by its outcome, not by a clock.
constexpr double Forever = 30.0;

class DirectoryWatchTest : public FileSystemTest
{
  protected:
    DirectoryWatchTest() { std::filesystem::create_directories(hostC("in")); }
};

struct Arrival
{
    const char* what;
    std::function<void(DirectoryWatchTest&)> make;
};

TEST_F(DirectoryWatchTest, AFileThatArrivesEndsTheWait)
{
    const Arrival arrivals[] = {
        {"written and closed", [](DirectoryWatchTest& t) { t.write("in/1", "moxAction=Copy\r\n"); }},
        {"moved in from beside the directory",
         [](DirectoryWatchTest& t) {
             t.write("1.part", "moxAction=Copy\r\n");
             std::filesystem::rename(t.hostC("1.part"), t.hostC("in/1"));
         }},
    };
    for (const Arrival& arrival : arrivals) {
        std::filesystem::remove(hostC("in/1"));
        platform::DirectoryWatch watch(m_drives, "C:\\in");
        arrival.make(*this);
        EXPECT_TRUE(watch.waitForArrival(Forever)) << arrival.what;
        EXPECT_FALSE(watch.waitForArrival(0.01)) << arrival.what << ": one arrival wakes one wait";
    }
}

TEST_F(DirectoryWatchTest, WhatIsNoArrivalLetsTheTimeRunOut)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows tells of no file closed after writing: its watch wakes on any change, "
                        "which costs the loop a rescan";
    write("in/old", "x");
    platform::DirectoryWatch watch(m_drives, "C:\\in");
    // A writer in the middle of its file, a reader, a removal and a file beside the directory.
    std::ofstream unfinished(hostC("in/2"), std::ios::binary);
    unfinished << "ReturnFile=C:\\ret";
    unfinished.flush();
    EXPECT_EQ(read("in/old"), "x");
    std::filesystem::remove(hostC("in/old"));
    write("beside", "x");
    EXPECT_FALSE(watch.waitForArrival(0.05));
    unfinished.close();
    EXPECT_TRUE(watch.waitForArrival(Forever)) << "the writer closed it";
}

TEST_F(DirectoryWatchTest, ADirectoryMadeAgainIsWatchedAgain)
{
    platform::DirectoryWatch watch(m_drives, "C:\\in");
    std::filesystem::rename(hostC("in"), hostC("in.old"));
    EXPECT_TRUE(watch.waitForArrival(Forever)) << "the directory left: what stands there now is worth a look";
    std::filesystem::create_directories(hostC("in"));
    watch.waitForArrival(0.01);
    write("in/1", "x");
    EXPECT_TRUE(watch.waitForArrival(Forever));
    write("in.old/2", "x");
    EXPECT_FALSE(watch.waitForArrival(0.05)) << "the old directory is no longer watched";
}

TEST_F(DirectoryWatchTest, AMissingDirectoryIsAPlainPauseUntilItIsMade)
{
    platform::DirectoryWatch watch(m_drives, "C:\\later");
    EXPECT_FALSE(watch.waitForArrival(0.01));
    std::filesystem::create_directories(hostC("later"));
    watch.waitForArrival(0.01);
    write("later/1", "x");
    EXPECT_TRUE(watch.waitForArrival(Forever));
}

TEST_F(DirectoryWatchTest, AStopSignalEndsTheWait)
{
    const platform::StopSignals signals;
    platform::DirectoryWatch watch(m_drives, "C:\\in");
    const pthread_t waiter = pthread_self();
    std::atomic<bool> woken = false;
    std::thread stopper([&] {
        // Signals keep coming until the wait is over, so one that lands before the wait begins
        // still leaves one that lands inside it.
        while (!woken) {
            // A POSIX signal must reach the waiting thread to end its wait; on Windows a stop reaches
            // the process through its handler, on whatever thread raises it.
            if (testsupport::windowsHost)
                std::raise(SIGTERM);
            else
                pthread_kill(waiter, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Waits far longer than the test's own time limit unless the signal ends the wait.
    EXPECT_FALSE(watch.waitForArrival(3600.0));
    woken = true;
    stopper.join();
    EXPECT_TRUE(signals.stopRequested());
}

// A loop looks at its stop, then waits: a signal landing in between, or on a thread other than the
// waiting one, interrupts no call, yet must end the wait, which has no timeout at rest.
TEST_F(DirectoryWatchTest, AStopThatCameBeforeTheWaitEndsIt)
{
    const platform::StopSignals signals;
    platform::DirectoryWatch watch(m_drives, "C:\\in");
    std::thread([] { std::raise(SIGTERM); }).join();
    ASSERT_TRUE(signals.stopRequested());
    // Should the stop not end the wait, a file arriving later does, and the wait tells of it.
    std::atomic<bool> woken = false;
    std::thread latecomer([&] {
        for (int tick = 0; tick < 300 && !woken; ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write("in/late", "x");
    });
    EXPECT_FALSE(watch.waitForArrival(std::nullopt));
    woken = true;
    latecomer.join();
}

TEST_F(DirectoryWatchTest, AStopThatCameBeforeAPlainPauseEndsIt)
{
    const platform::StopSignals signals;
    platform::DirectoryWatch watch(m_drives, "C:\\missing");
    std::raise(SIGTERM);
    EXPECT_FALSE(watch.watches());
    EXPECT_FALSE(watch.waitForArrival(std::nullopt)) << "a pause without a time would never end";
}

// A stop belongs to its StopSignals: a later one waits as if none had come.
TEST_F(DirectoryWatchTest, AnEarlierStopLeavesALaterWaitAlone)
{
    {
        const platform::StopSignals signals;
        std::raise(SIGTERM);
    }
    const platform::StopSignals signals;
    platform::DirectoryWatch watch(m_drives, "C:\\in");
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        write("in/1", "x");
    });
    EXPECT_TRUE(watch.waitForArrival(std::nullopt));
    writer.join();
    EXPECT_FALSE(signals.stopRequested());
}

} // namespace

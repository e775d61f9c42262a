/*
 * Tests ordinaryFileStat against exists and stat, and HostFileSystem::timesSettled, which decides
 * whether a file's modified and changed times lie far enough behind the clock it was given.
 * changedAgo builds FileStat times relative to a FakeClock, so each case names its age. A second
 * test gives timesSettled a real file's times with a clock set to match them.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "file_system_fixture.h"
#include "platform/host_file_system.h"
#include "tests/support/fake_services.h"

namespace {

using OrdinaryFileStatTest = FileSystemTest;

TEST_F(OrdinaryFileStatTest, FindsWhatTheListingFindsWithItsMetadata)
{
    // ordinaryFileStat must agree with exists on every path and, when found, equal stat. Hidden
    // names, directories, missing files and the drive root give no value.
    write("data.db", "k=v\r\n");
    write(".hidden", "k=v\r\n");
    write("dir/.keep", "");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"C:\\data.db", true},  {"C:\\DATA.DB", true}, {"C:\\.hidden", false},   {"C:\\dir", false},
        {"C:\\none.db", false}, {"C:\\", false},       {"C:\\dir\\none", false},
    };
    for (const auto& [path, found] : cases) {
        const auto stat = m_files.ordinaryFileStat(path);
        EXPECT_EQ(m_files.exists(path), found) << path;
        ASSERT_EQ(stat.has_value(), found) << path;
        if (found) {
            EXPECT_EQ(*stat, m_files.stat(path)) << path;
        }
    }
    // 5 is the length of "k=v\r\n".
    EXPECT_EQ(m_files.ordinaryFileStat("C:\\data.db")->length, 5u);
}

// File times as the file system would give them to a file changed ago (negative: in the future)
// by the clock.
platform::FileStat changedAgo(const platform::Clock& clock, std::chrono::nanoseconds ago,
                              bool wholeSeconds = false)
{
    using namespace std::chrono;
    auto moment = nanoseconds(clock.nanosecondsSinceEpoch()) - ago;
    if (wholeSeconds)
        moment = duration_cast<seconds>(moment);
    platform::FileStat stat;
    stat.modifiedSeconds = stat.changedSeconds = duration_cast<seconds>(moment).count();
    stat.modifiedNanoseconds = stat.changedNanoseconds = (moment % seconds(1)).count();
    // A fraction of exactly 0 becomes 1 ns, so only the wholeSeconds cases carry a zero fraction.
    if (!wholeSeconds && stat.modifiedNanoseconds == 0)
        stat.modifiedNanoseconds = stat.changedNanoseconds = 1;
    return stat;
}

struct SettledCase
{
    const char* what;
    platform::FileStat stat;
    bool settled;
};

TEST_F(FileSystemTest, TimesSettleOnceTheFileSystemClockHasMovedOnPastThem)
{
    using namespace std::chrono_literals;
    const testsupport::FakeClock clock;
    platform::HostFileSystem files(m_drives, clock);
    platform::FileStat modifiedAheadOfChange = changedAgo(clock, 1h);
    // The change time moves an hour later, to the clock's present, so an old modification time
    // alone cannot settle the file.
    modifiedAheadOfChange.changedSeconds += 3600;
    // With fractions, 200 ms back settles while 1 ms does not. With whole seconds, 1 s back does
    // not settle and 3 s does, so a coarser stamp needs a wider margin. Times ahead of the clock
    // never settle.
    const std::vector<SettledCase> cases = {
        {"changed now", changedAgo(clock, 0ns), false},
        {"changed within a tick", changedAgo(clock, 1ms), false},
        {"changed 200 ms ago", changedAgo(clock, 200ms), true},
        {"changed an hour ago", changedAgo(clock, 1h), true},
        {"times in the future", changedAgo(clock, -1h), false},
        {"whole seconds, 1 s ago", changedAgo(clock, 1s, true), false},
        {"whole seconds, 3 s ago", changedAgo(clock, 3s, true), true},
        {"old modification time, fresh change time", modifiedAheadOfChange, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.timesSettled(c.stat), c.settled) << c.what;
}

TEST_F(FileSystemTest, TimesOfAFileJustWrittenSettleOnlyOnceTheClockGivenHasMovedOn)
{
    write("data.db", "k=v\r\n");
    const platform::FileStat written = m_files.stat("C:\\data.db");
    // The fake clock's time counts as UTC: from the epoch on to the file's change time.
    testsupport::FakeClock clock({1970, 1, 1, 0, 0, 0, 0});
    // The clock lands exactly on the file's change time, fraction included, so the times are not
    // settled yet. Three more seconds settle them.
    clock.advance(static_cast<double>(written.changedSeconds) +
                  static_cast<double>(written.changedNanoseconds) / 1e9);
    platform::HostFileSystem files(m_drives, clock);
    EXPECT_FALSE(files.timesSettled(written));
    clock.advance(3);
    EXPECT_TRUE(files.timesSettled(written));
}

} // namespace

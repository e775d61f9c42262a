#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "file_system_fixture.h"

namespace {

using OrdinaryFileStatTest = FileSystemTest;

TEST_F(OrdinaryFileStatTest, FindsWhatTheListingFindsWithItsMetadata)
{
    write("data.db", "k=v\r\n");
    write(".hidden", "k=v\r\n");
    write("dir/.keep", "");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"C:\\data.db", true},  {"C:\\DATA.DB", true}, {"C:\\.hidden", false},   {"C:\\dir", false},
        {"C:\\none.db", false}, {"C:\\", false},       {"C:\\dir\\none", false},
    };
    for (const auto& [path, found] : cases) {
        const auto stat = files.ordinaryFileStat(path);
        EXPECT_EQ(files.exists(path), found) << path;
        ASSERT_EQ(stat.has_value(), found) << path;
        if (found) {
            EXPECT_EQ(*stat, files.stat(path)) << path;
        }
    }
    EXPECT_EQ(files.ordinaryFileStat("C:\\data.db")->length, 5u);
}

// File times as the file system would give them to a file changed ago (negative: in the future).
platform::FileStat changedAgo(std::chrono::nanoseconds ago, bool wholeSeconds = false)
{
    using namespace std::chrono;
    auto moment = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()) - ago;
    if (wholeSeconds)
        moment = duration_cast<seconds>(moment);
    platform::FileStat stat;
    stat.modifiedSeconds = stat.changedSeconds = duration_cast<seconds>(moment).count();
    stat.modifiedNanoseconds = stat.changedNanoseconds = (moment % seconds(1)).count();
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
    platform::FileStat modifiedAheadOfChange = changedAgo(1h);
    modifiedAheadOfChange.changedSeconds += 3600;
    const std::vector<SettledCase> cases = {
        {"changed now", changedAgo(0ns), false},
        {"changed within a tick", changedAgo(1ms), false},
        {"changed 200 ms ago", changedAgo(200ms), true},
        {"changed an hour ago", changedAgo(1h), true},
        {"times in the future", changedAgo(-1h), false},
        {"whole seconds, 1 s ago", changedAgo(1s, true), false},
        {"whole seconds, 3 s ago", changedAgo(3s, true), true},
        {"old modification time, fresh change time", modifiedAheadOfChange, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.timesSettled(c.stat), c.settled) << c.what;
}

} // namespace

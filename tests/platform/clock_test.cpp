/*
 * Tests of the clocks. FakeClock keeps a wall clock and a monotonic clock: advance moves both, and
 * set moves only the wall clock. SystemClock's local reading is checked against the C library's
 * conversion of the epoch seconds read around it.
 */
#include <cstdint>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"

using basics::DateTime;

namespace {

TEST(FakeClock, AdvanceMovesBothClocksAcrossMidnightAndYearEnd)
{
    // The clock starts half a second before the year ends. 1.75 s later it reads 00:00:01.25 on
    // the first day of the next year.
    testsupport::FakeClock clock({2004, 12, 31, 23, 59, 59, 500'000'000});
    const double start = clock.monotonicSeconds();
    clock.advance(1.75);
    EXPECT_EQ(clock.now(), (DateTime{2005, 1, 1, 0, 0, 1, 250'000'000}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), start + 1.75);
    EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 1.25f);
}

TEST(FakeClock, SetMovesOnlyTheWallClock)
{
    testsupport::FakeClock clock;
    // A default FakeClock reads 22:24:05.
    EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 22 * 3600 + 24 * 60 + 5);
    const double start = clock.monotonicSeconds();
    clock.set({2004, 12, 11, 1, 0, 0, 0});
    EXPECT_EQ(clock.now(), (DateTime{2004, 12, 11, 1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), start);
}

// The reading is bracketed by two readings of the wall clock, so it is the local time of one of
// the seconds between them, whatever midnight or daylight-saving step falls in between.
TEST(SystemClock, ReadsTheLocalTime)
{
    const platform::SystemClock clock;
    const std::int64_t before = clock.nanosecondsSinceEpoch();
    const DateTime now = clock.now();
    const std::int64_t after = clock.nanosecondsSinceEpoch();
    ASSERT_LE(before, after);
    EXPECT_GE(now.nanosecond, 0);
    EXPECT_LT(now.nanosecond, 1'000'000'000);
    DateTime wholeSecond = now;
    wholeSecond.nanosecond = 0;
    bool found = false;
    // This checks every whole second from the reading before to the reading after. Converting any
    // of them may equal the reading, with its nanoseconds dropped.
    for (std::int64_t second = before / 1'000'000'000; second <= after / 1'000'000'000; ++second)
        found = found || platform::localDateTime(second) == wholeSecond;
    EXPECT_TRUE(found) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                       << now.minute << ":" << now.second;
    // tm_year counts from 1900, so 1900 is added before comparing.
    const std::time_t moment = static_cast<std::time_t>(before / 1'000'000'000);
    const std::tm local = testsupport::localCalendar(moment);
    const DateTime converted = platform::localDateTime(before / 1'000'000'000);
    EXPECT_EQ(converted.year, local.tm_year + 1900);
    EXPECT_EQ(converted.day, local.tm_mday);
    EXPECT_EQ(converted.hour, local.tm_hour);
    const float seconds = clock.secondsSinceMidnight();
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 86400.0f);
    const double monotonic = clock.monotonicSeconds();
    // Two successive monotonic readings never go backwards.
    EXPECT_LE(monotonic, clock.monotonicSeconds());
}

TEST(FakeClock, CountsItsTimeAsUtcSinceTheEpoch)
{
    testsupport::FakeClock clock({1970, 1, 2, 0, 0, 1, 5});
    // One day of 86400 s, plus 1 s, plus 5 ns, counted from the epoch as UTC.
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), 86401'000'000'005);
    clock.advance(0.5);
    EXPECT_EQ(clock.nanosecondsSinceEpoch(), 86401'500'000'005);
}

} // namespace

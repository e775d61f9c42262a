#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"

using platform::DateTime;

namespace {

TEST(FakeClock, AdvanceMovesBothClocksAcrossMidnightAndYearEnd)
{
    platform::FakeClock clock({2004, 12, 31, 23, 59, 59, 500'000'000});
    const double start = clock.monotonicSeconds();
    clock.advance(1.75);
    EXPECT_EQ(clock.now(), (DateTime{2005, 1, 1, 0, 0, 1, 250'000'000}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), start + 1.75);
    EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 1.25f);
}

TEST(FakeClock, SetMovesOnlyTheWallClock)
{
    platform::FakeClock clock;
    EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 22 * 3600 + 24 * 60 + 5);
    const double start = clock.monotonicSeconds();
    clock.set({2004, 12, 11, 1, 0, 0, 0});
    EXPECT_EQ(clock.now(), (DateTime{2004, 12, 11, 1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), start);
}

TEST(SystemClock, ReadsTheLocalTime)
{
    const platform::SystemClock clock;
    const std::time_t before = std::time(nullptr);
    const DateTime now = clock.now();
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.day, local.tm_mday);
    EXPECT_GE(now.nanosecond, 0);
    EXPECT_LT(now.nanosecond, 1'000'000'000);
    const float seconds = clock.secondsSinceMidnight();
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 86400.0f);
    const double monotonic = clock.monotonicSeconds();
    EXPECT_LE(monotonic, clock.monotonicSeconds());
}

} // namespace

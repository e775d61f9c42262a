#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_numbers.h"

namespace {

TEST(FileNumbers, GivesTheLowestNumberNoHeldOneHas)
{
    platform::FileNumbers numbers;
    std::vector<platform::FileNumber> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(numbers.acquire());
    EXPECT_EQ(held[3].number(), 4);

    held.erase(held.begin() + 1); // gives back 2
    held.erase(held.begin());     // gives back 1
    EXPECT_EQ(numbers.lowestFree(), 1);
    const platform::FileNumber one = numbers.acquire();
    EXPECT_EQ(one.number(), 1);
    EXPECT_EQ(numbers.acquire().number(), 2);
    EXPECT_EQ(numbers.lowestFree(), 2);
}

TEST(FileNumbers, AMovedNumberIsGivenBackOnce)
{
    platform::FileNumbers numbers;
    platform::FileNumber first = numbers.acquire();
    platform::FileNumber moved = std::move(first);
    platform::FileNumber second = numbers.acquire();
    EXPECT_EQ(second.number(), 2);
    second = std::move(moved); // gives back 2, now holds 1
    EXPECT_EQ(numbers.lowestFree(), 2);
    EXPECT_EQ(second.number(), 1);
}

} // namespace

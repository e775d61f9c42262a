/*
 * Tests platform::FileNumbers, which gives out FileNumber holders carrying the lowest number not
 * held, starting at 1. A number goes back when its holder is destroyed, moved over or told to
 * giveBack. The tests acquire and drop holders and check number() and lowestFree(), ending with
 * threads acquiring at once.
 */
#include <array>
#include <atomic>
#include <optional>
#include <thread>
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
    // The temporary holder takes 2 and gives it back at the end of its statement, so 2 is the
    // lowest free again.
    EXPECT_EQ(numbers.acquire().number(), 2);
    EXPECT_EQ(numbers.lowestFree(), 2);
}

TEST(FileNumbers, AMovedNumberIsGivenBackOnce)
{
    platform::FileNumbers numbers;
    platform::FileNumber first = numbers.acquire();
    // A moved-from holder gives nothing back when it ends; only the holder the number moved into
    // does.
    platform::FileNumber moved = std::move(first);
    platform::FileNumber second = numbers.acquire();
    EXPECT_EQ(second.number(), 2);
    second = std::move(moved); // gives back 2, now holds 1
    EXPECT_EQ(numbers.lowestFree(), 2);
    EXPECT_EQ(second.number(), 1);
}

// A number given back early goes to the next file, and the holder that gave it back leaves it with
// that file when it ends.
TEST(FileNumbers, ANumberGivenBackEarlyIsNotGivenBackAgain)
{
    platform::FileNumbers numbers;
    std::optional<platform::FileNumber> kept = numbers.acquire();
    // The second giveBack does nothing, and number() still reports 1 after the number has gone
    // back.
    kept->giveBack();
    kept->giveBack();
    EXPECT_EQ(kept->number(), 1);
    const platform::FileNumber next = numbers.acquire();
    EXPECT_EQ(next.number(), 1);

    // Destroying kept leaves 1 with next, so lowestFree stays 2.
    kept.reset();
    EXPECT_EQ(numbers.lowestFree(), 2);
}

// The engine's workers open files while its loop does: a number is never held twice at once.
TEST(FileNumbers, ThreadsAtOnceNeverHoldTheSameNumber)
{
    platform::FileNumbers numbers;
    constexpr int Threads = 4;
    constexpr int Rounds = 20000;
    // Each slot counts how many holders have that number at the moment. With at most eight numbers
    // held, no number should pass 8, so an index at or past the array's end also counts as a
    // fault.
    std::array<std::atomic<int>, Threads * 2 + 2> holders{};
    std::atomic<int> twice = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                const platform::FileNumber first = numbers.acquire();
                const platform::FileNumber second = numbers.acquire();
                // Both numbers are counted in before either is counted out, so a number held by
                // two holders at once shows up as a count that was not 0.
                for (const platform::FileNumber* held : {&first, &second}) {
                    if (held->number() >= static_cast<int>(holders.size()) || holders[held->number()]++ != 0)
                        ++twice;
                }
                for (const platform::FileNumber* held : {&first, &second}) {
                    if (held->number() < static_cast<int>(holders.size()))
                        --holders[held->number()];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(twice, 0);
    // After the joins every holder has ended, so 1 is free again.
    EXPECT_EQ(numbers.lowestFree(), 1);
}

} // namespace

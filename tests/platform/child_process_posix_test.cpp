/*
 * Tests of platform::ChildProcess on POSIX. The child gets exactly the arguments and environment
 * it is handed. An exit code is reported as is, and a signal as 128 plus its number. Stopping a
 * child sends a request to end and kills the child after a grace period. Destroying the object
 * reaps the child. The output buffer keeps only the latest bytes, so a chatty child never blocks.
 * Smaller tests cover findProgram's PATH search and the loopback port and random hex helpers.
 */
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/failure.h"
#include "platform/loopback.h"

namespace {

using namespace std::chrono_literals;

// Waiting is bounded to 10 s, so a child that never ends fails the test instead of hanging it.
std::string outputOf(platform::ChildProcess& child)
{
    EXPECT_TRUE(child.waitForEnd(10s));
    return child.takeOutput();
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyStand)
{
    // No shell is involved: $HOME and ;ls arrive literally, and the empty argument still prints as
    // [].
    platform::ChildProcess child({"printf", "[%s]", "two words", "$HOME", "a\"b'c", ";ls", ""}, {});
    EXPECT_EQ(outputOf(child), "[two words][$HOME][a\"b'c][;ls][]");
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcess, TheProgramGetsExactlyTheEnvironmentGiven)
{
    // A variable of this process that was not handed over must not reach the child.
    setenv("MOXDESK_CHILD_TEST_SECRET", "leaked", 1);
    // env prints exactly the variables it received. The variable set above is missing from that
    // output.
    platform::ChildProcess child({"/usr/bin/env"}, {"ONE=1", "TWO=a b"});
    EXPECT_EQ(outputOf(child), "ONE=1\nTWO=a b\n");
}

TEST(ChildProcess, ExitCodesAndSignalsAreTold)
{
    platform::ChildProcess exits({"sh", "-c", "exit 7"}, {});
    EXPECT_TRUE(exits.waitForEnd(10s));
    EXPECT_EQ(exits.exitCode(), 7);

    platform::ChildProcess sleeps({"sleep", "30"}, {});
    EXPECT_TRUE(sleeps.running());
    EXPECT_EQ(sleeps.exitCode(), std::nullopt);
    sleeps.stop();
    // SIGTERM is signal 15, reported as 128 + 15.
    EXPECT_EQ(sleeps.exitCode(), 128 + 15);
}

TEST(ChildProcess, AChildThatIgnoresTheRequestToEndIsKilledAfterTheGrace)
{
    platform::ChildProcess stubborn({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, {});
    // The trap must be set before the request comes.
    std::string output;
    // This polls for up to 500 × 10 ms, about 5 s, until the child says its trap is set.
    for (int wait = 0; wait < 500 && output.empty(); ++wait) {
        output += stubborn.takeOutput();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(output, "ready\n");
    // The child ignores SIGTERM. After the 200 ms grace it is killed with SIGKILL, signal 9.
    stubborn.stop(200ms);
    EXPECT_EQ(stubborn.exitCode(), 128 + 9);
}

TEST(ChildProcess, DestroyingTheObjectEndsAndReapsTheChild)
{
    int pid = 0;
    {
        platform::ChildProcess child({"sleep", "30"}, {});
        // The pid is taken before the destructor runs, so the check below can look for it
        // afterwards.
        pid = child.pid();
    }
    // Reaped: no process, not even a zombie, is left under the number.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(ChildProcess, AProgramThatCannotBeRunIsAFailure)
{
    try {
        platform::ChildProcess missing({"no-such-program-of-moxdesk"}, {});
        FAIL() << "started a missing program";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::NotFound);
    }
    // /dev/null exists but cannot be executed, which is also a Failure.
    EXPECT_THROW(platform::ChildProcess({"/dev/null"}, {}), platform::Failure);
}

TEST(ChildProcess, OnlyTheLastOutputIsKeptSoAChattyChildGoesOn)
{
    // Far more than a pipe holds: the child must not block while it is read.
    platform::ChildProcess chatty({"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' x; echo end"}, {});
    std::string tail;
    // Output is drained while the child runs. One last take after it ends collects what is left,
    // and only the tail is checked.
    while (chatty.running()) {
        tail += chatty.takeOutput();
        std::this_thread::sleep_for(1ms);
    }
    tail += chatty.takeOutput();
    EXPECT_EQ(chatty.exitCode(), 0);
    EXPECT_TRUE(tail.ends_with("xxxend\n"));
}

TEST(ChildProcess, FindProgramJoinsThePathEntryAndTheNameWithOneSeparator)
{
    // The first directory holding the program wins. A trailing slash does not double the
    // separator, and no hit gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nonexistent:/bin", "/bin/sh"},
        {"/nonexistent:/bin/", "/bin/sh"},
        {"/bin:/usr/bin", "/bin/sh"},
        {"/nonexistent", ""},
    };
    for (const auto& [directories, found] : cases)
        EXPECT_EQ(platform::findProgram("sh", directories), found) << directories;
}

TEST(Loopback, NothingListensOnAFreePort)
{
    const int port = platform::freeLoopbackPort();
    EXPECT_GT(port, 0);
    EXPECT_FALSE(platform::loopbackAccepts(port));
}

TEST(Loopback, RandomHexIsFreshEachTime)
{
    const std::string first = platform::randomHex(16);
    // 16 random bytes give 32 lowercase hex digits.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, platform::randomHex(16));
}

} // namespace

/*
 * Tests the guarding helpers, which run a step and catch only platform::Failure. guarded ends a
 * step at its first failure and carries on after it; runStep either guards a step or lets its
 * failure through; guardedTest gives its fallback when the test fails; guardedRead gives a value
 * or nothing. A FailuresHeardBy scope names a sink that hears each caught failure, and a nested
 * scope hands back to the outer one when it ends. Any other exception passes through every form.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_link/guarding.h"

namespace {

using engine_link::Guarding;

// [[noreturn]] lets lambdas that must return a value end in fail() with no return statement.
[[noreturn]] void fail()
{
    throw platform::Failure(platform::FailureKind::Io, "disk gone");
}

TEST(Guarding, AGuardedStepEndsAtItsFailureAndTheHandlerGoesOn)
{
    std::string done;
    engine_link::guarded([&] {
        done += "a";
        fail();
        done += "b";
    });
    engine_link::runStep(Guarding::Guarded, [&] {
        fail();
        done += "c";
    });
    done += "d";
    // Both steps stopped at their failure, so "b" and "c" never ran, while the code after them
    // did.
    EXPECT_EQ(done, "ad");
}

TEST(Guarding, AnUnguardedStepPassesItsFailureOn)
{
    int steps = 0;
    engine_link::runStep(Guarding::Unguarded, [&] { ++steps; });
    EXPECT_EQ(steps, 1);
    EXPECT_THROW(engine_link::runStep(Guarding::Unguarded, fail), platform::Failure);
}

// Only the platform's failures are a step's failure; a fault of the program is never swallowed.
TEST(Guarding, OtherExceptionsAreNeverSkipped)
{
    const auto fault = [] { throw std::logic_error("bug"); };
    EXPECT_THROW(engine_link::guarded(fault), std::logic_error);
    EXPECT_THROW(engine_link::guardedTest([]() -> bool { throw std::logic_error("bug"); }, true),
                 std::logic_error);
    EXPECT_THROW(engine_link::guardedRead([]() -> int { throw std::logic_error("bug"); }), std::logic_error);
}

TEST(Guarding, AGuardedTestTakesTheHandlersBranchOnlyWhenItFails)
{
    struct Case
    {
        bool fails;
        bool result;
        bool onFailure;
        bool expected;
    };
    // Each case expects the test's own result when nothing fails, and onFailure when it does,
    // whatever result would have been.
    const Case cases[] = {{false, true, false, true},
                          {false, false, true, false},
                          {true, false, true, true},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        const bool got = engine_link::guardedTest(
            [&] {
                if (c.fails)
                    fail();
                return c.result;
            },
            c.onFailure);
        EXPECT_EQ(got, c.expected) << "fails " << c.fails << ", result " << c.result;
    }
}

TEST(Guarding, AGuardedReadGivesTheValueOrNothing)
{
    EXPECT_EQ(engine_link::guardedRead([] { return std::string("Yes"); }), std::string("Yes"));
    // An empty value read is still a value, unlike a failed read.
    EXPECT_EQ(engine_link::guardedRead([] { return std::string(); }), std::string());
    EXPECT_EQ(engine_link::guardedRead([]() -> std::string { fail(); }), std::nullopt);
}

} // namespace

namespace {

// Keeps what it hears.
class HeardFailures : public engine_link::FailureSink
{
  public:
    void heard(const platform::Failure& failure) override { texts.push_back(failure.what()); }
    std::vector<std::string> texts;
};

TEST(Guarding, EveryGuardedFormTellsTheSinkOfItsFailureAndStillSkipsTheStep)
{
    HeardFailures sink;
    // The sink hears failures until this scope ends at the end of the test.
    const engine_link::FailuresHeardBy hearing(sink);
    std::string done;

    engine_link::guarded([&] {
        fail();
        done += "a";
    });
    engine_link::runStep(Guarding::Guarded, fail);
    EXPECT_FALSE(engine_link::guardedRead([]() -> int { fail(); }));
    EXPECT_TRUE(engine_link::guardedTest([]() -> bool { fail(); }, true));
    engine_link::guarded([&] { done += "b"; });

    EXPECT_EQ(done, "b");
    // The four failures heard come from guarded, the guarded runStep, guardedRead and guardedTest,
    // one each.
    EXPECT_EQ(sink.texts, std::vector<std::string>(4, "disk gone"));
    // An unguarded step's failure reaches its caller, who says it in its own words.
    EXPECT_THROW(engine_link::runStep(Guarding::Unguarded, fail), platform::Failure);
    // The sink does not hear an unguarded failure, since it reaches the caller instead.
    EXPECT_EQ(sink.texts.size(), 4u);
}

TEST(Guarding, TheSinkHeardBeforeHearsAgainOnceTheLaterOneIsGone)
{
    HeardFailures first;
    HeardFailures second;
    engine_link::guarded(fail); // no sink: skipped unheard
    {
        const engine_link::FailuresHeardBy outer(first);
        {
            const engine_link::FailuresHeardBy inner(second);
            // Only the inner sink hears this failure.
            engine_link::guarded(fail);
        }
        // Once the inner scope has ended, the outer sink hears again; after the outer one ends,
        // the last failure goes unheard, so each sink hears exactly one.
        engine_link::guarded(fail);
    }
    engine_link::guarded(fail);
    EXPECT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(second.texts.size(), 1u);
}

} // namespace

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_loop.h"
#include "engine_fixture.h"
#include "protocol/return_databank.h"

namespace enginetest {
namespace {

// A wait's length in whole milliseconds; nothing for a wait without a time.
using WaitLength = std::optional<long long>;

// Stands in for the folder watch: records how long each wait of the loop would last, then does what
// the test has the world do meanwhile (the time passing on the engine's clock included). The loop stops
// once the world has nothing more to do.
class RecordedWait : public engine::ArrivalWait
{
  public:
    RecordedWait(bool watches, std::vector<std::function<void()>> meanwhile)
        : m_watches(watches), m_meanwhile(std::move(meanwhile))
    {
    }

    bool wakesOnArrival() override { return m_watches; }
    void wait(std::optional<double> seconds) override
    {
        m_lengths.push_back(seconds ? WaitLength(std::llround(*seconds * 1000)) : std::nullopt);
        if (m_lengths.size() <= m_meanwhile.size())
            m_meanwhile[m_lengths.size() - 1]();
    }
    bool done() const { return m_lengths.size() > m_meanwhile.size(); }
    const std::vector<WaitLength>& lengths() const { return m_lengths; }

  private:
    bool m_watches;
    std::vector<std::function<void()>> m_meanwhile;
    std::vector<WaitLength> m_lengths;
};

class EngineLoopTest : public EngineTest
{
  public:
    // The waits of the loop while the world does what meanwhile says, one thing after each wait.
    std::vector<WaitLength> waits(std::vector<std::function<void()>> meanwhile, bool watches = true)
    {
        RecordedWait wait(watches, std::move(meanwhile));
        const bool served = engine::runUntilStopped(
            engine(), [] { return true; }, m_log, wait, [&wait] { return wait.done(); });
        EXPECT_TRUE(served);
        return wait.lengths();
    }

    void deletion(const std::string& number)
    {
        writeHost(nodeA("file-" + number + ".txt"), "x");
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", "node-a"},
                         {"ToPath", "C:\\file-" + number + ".txt"},
                         {"moxAction", "Delete"}});
    }
    void failingDelete(const std::string& number)
    {
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", "node-a"},
                         {"ToPath", "C:\\none-" + number + ".txt"},
                         {"moxAction", "Delete"}});
    }

    protocol::ReturnReader window{m_data, "C:\\mox\\ret"};
};

const std::function<void()> nothing = [] {};
// At rest the loop still looks now and then, for an input directory made again.
constexpr WaitLength untilWoken = engine::RestLookSeconds * 1000;

TEST_F(EngineLoopTest, AtRestTheLoopWaitsForAnArrivalOrItsRareLook)
{
    EXPECT_EQ(waits({nothing, nothing, nothing}),
              (std::vector<WaitLength>{untilWoken, untilWoken, untilWoken, untilWoken}));
}

// A watch that cannot start (a missing directory, no notifier) or that misses other machines' writes
// leaves the slow look, and nothing slower: what the engine needs sooner still comes sooner.
TEST_F(EngineLoopTest, WithoutAWatchTheLoopLooksEverySecond)
{
    EXPECT_EQ(waits({nothing,
                     [this] {
                         request("1", {{"ReturnFile", "C:\\mox\\ret"}});
                     },
                     nothing},
                    false),
              (std::vector<WaitLength>{1000, 1000, 1000, 1000}));
    failingDelete("2");
    failingDelete("3");
    EXPECT_EQ(waits({nothing}, false).front(), WaitLength(250)) << "a message waits to be shown";
}

// The states of a request are written at once; the change that follows within the interval (its
// end) is held back, and the loop wakes for that write alone.
TEST_F(EngineLoopTest, ARequestsHeldBackStatesWriteWakesTheLoop)
{
    const std::vector<WaitLength> lengths =
        waits({[this] { deletion("1"); }, [this] { m_clock.advance(0.25); }, nothing});
    EXPECT_EQ(lengths, (std::vector<WaitLength>{untilWoken, 250, untilWoken, untilWoken}));
    EXPECT_FALSE(requestWaits("1")) << log();
    ASSERT_EQ(states().requests.size(), 1U);
    EXPECT_EQ(states().requests.back().phase, protocol::RequestPhase::Done) << "the held-back write came";
}

TEST_F(EngineLoopTest, AnIncompleteRequestWakesTheLoopWhenItsTimeRunsOut)
{
    request("1", {{"ReturnFile", "C:\\mox\\ret"}, {"ToName", "local-pc"}});
    const double nearlyOut = engine::RequestBook::IncompleteTimeoutSeconds - 2.0;
    const std::vector<WaitLength> lengths =
        waits({[this, nearlyOut] { m_clock.advance(nearlyOut); }, [this] { m_clock.advance(2.0); }});
    EXPECT_EQ(lengths, (std::vector<WaitLength>{untilWoken, 2000, untilWoken}));
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_TRUE(exists("mox/rejected/1")) << log();
}

TEST_F(EngineLoopTest, AMessageWaitingForTheWindowIsLookedAtUntilItGoesOut)
{
    failingDelete("1");
    failingDelete("2");
    const std::vector<WaitLength> lengths = waits({nothing, [this] { window.messageShown(); }, nothing});
    EXPECT_EQ(lengths.front(), WaitLength(engine::Engine::MessageLookSeconds * 1000));
    EXPECT_EQ(lengths.back(), untilWoken) << "the second message went out: nothing left to look at";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("none-2.txt"), std::string::npos)
        << returnedValue("MSGBOX_Text");
}

} // namespace
} // namespace enginetest

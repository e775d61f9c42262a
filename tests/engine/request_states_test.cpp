#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_actions.h"
#include "engine/request_tracker.h"
#include "engine_fixture.h"
#include "protocol/request_states.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using protocol::RequestPhase;

constexpr const char* StatesPath = "C:\\mox\\mox-engine.states";
constexpr const char* CancelPath = "C:\\mox\\mox-engine.cancel";

class RequestStatesTest : public EngineTest
{
  protected:
    // The state of the request with spool number, the latest one when several had it.
    std::optional<protocol::RequestState> stateOf(const std::string& number)
    {
        std::optional<protocol::RequestState> found;
        for (const protocol::RequestState& state : states().requests) {
            if (state.spoolNumber == number)
                found = state;
        }
        return found;
    }

    void copyRequest(const std::string& number, const std::string& from, const std::string& to,
                     bool overwrite = false)
    {
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"},
                                     {"FromName", "node-a"},
                                     {"FromPath", from},
                                     {"ToName", "node-a"},
                                     {"ToPath", to}};
        if (overwrite)
            entries.push_back({"Overwrite", "Yes"});
        entries.push_back({"moxAction", "Copy"});
        request(number, entries);
    }

    // A source of blocks large enough that the copy is asked to stop between them.
    void writeLargeSource(const std::string& relative, int blocks)
    {
        writeHost(nodeA(relative),
                  std::string(static_cast<std::size_t>(blocks) * engine::FileActions::BlockSize, 'x'));
    }

    // Runs action before the copy's writes on node-a number 1, 2, ...; the clock moves on a second
    // with each, so that every throttled look and write of the engine is due.
    void onEachWrite(std::function<void(int)> action)
    {
        m_faultyFiles.before(testsupport::Call::TreeWrite,
                             [this, action, count = 0](const testsupport::CallSeen&) mutable {
                                 m_clock.advance(1.0);
                                 action(++count);
                             });
    }

    bool partialsLeftIn(const std::string& relative) const
    {
        for (const auto& entry : fs::directory_iterator(nodeA(relative))) {
            if (entry.path().filename().string().find("mox-part") != std::string::npos)
                return true;
        }
        return false;
    }
};

// Each outcome of a request with the real file actions, with what it names.
TEST_F(RequestStatesTest, ARequestEndsDoneOrFailedWithItsReason)
{
    struct Case
    {
        const char* from;
        RequestPhase phase;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"C:\\d\\here.txt", RequestPhase::Done, ""},
        {"C:\\d\\missing.txt", RequestPhase::Failed, "does not exist"},
    };
    writeHost(nodeA("d/here.txt"), "bytes");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.from);
        copyRequest("1", test.from, "C:\\d\\copy.txt", true);
        pass();
        m_clock.advance(1.0);
        pass();
        const auto state = stateOf("1");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->phase, test.phase);
        EXPECT_EQ(state->action, "Copy");
        EXPECT_EQ(state->fromNode, "node-a");
        EXPECT_EQ(state->fromPath, test.from);
        EXPECT_EQ(state->toNode, "node-a");
        EXPECT_EQ(state->toPath, "C:\\d\\copy.txt");
        EXPECT_NE(state->reason.find(test.reasonPart), std::string::npos) << state->reason;
        EXPECT_EQ(test.phase == RequestPhase::Done, state->reason.empty()) << state->reason;
    }
    // The spool gave both requests the number 1; each has an id of its own.
    const auto all = states().requests;
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].id, all[1].id);
}

// The window takes request 2 out of the input directory while the engine copies for request 1: it
// shows as waiting while the copy runs, then as cancelled, and the engine goes on without a trouble.
TEST_F(RequestStatesTest, AWaitingRequestShowsDuringALongCopyAndIsCancelledWhenTakenAway)
{
    writeLargeSource("big.bin", 6);
    writeHost(nodeA("small.txt"), "small");
    copyRequest("1", "C:\\big.bin", "C:\\big-copy.bin");
    std::optional<protocol::RequestState> runningSeen;
    std::optional<protocol::RequestState> waitingSeen;
    onEachWrite([&](int write) {
        if (write == 2)
            copyRequest("2", "C:\\small.txt", "C:\\small-copy.txt"); // arrives while the copy runs
        if (write == 4) {
            runningSeen = stateOf("1");
            waitingSeen = stateOf("2");
            fs::remove(hostC("mox/in/2"));
        }
    });
    pass();

    ASSERT_TRUE(runningSeen);
    EXPECT_EQ(runningSeen->phase, RequestPhase::Running);
    EXPECT_GT(runningSeen->bytesDone, 0u);
    EXPECT_EQ(runningSeen->bytesTotal, 6 * engine::FileActions::BlockSize);
    EXPECT_GT(runningSeen->bytesPerSecond, 0.0);
    ASSERT_TRUE(waitingSeen) << "a request that arrives during a copy shows while the copy runs";
    EXPECT_EQ(waitingSeen->phase, RequestPhase::Waiting);

    m_clock.advance(1.0);
    pass();
    EXPECT_EQ(stateOf("1")->phase, RequestPhase::Done);
    EXPECT_EQ(stateOf("2")->phase, RequestPhase::Cancelled);
    EXPECT_FALSE(existsHost(nodeA("small-copy.txt")));
    EXPECT_EQ(log().find("left waiting"), std::string::npos) << log();
}

// The window cancels a waiting request by its id: the engine deletes it unread.
TEST_F(RequestStatesTest, AWaitingRequestCancelledByItsIdIsDeletedUnread)
{
    writeHost(nodeA("a.txt"), "a");
    writeLargeSource("big.bin", 3);
    copyRequest("1", "C:\\big.bin", "C:\\big-copy.bin");
    copyRequest("2", "C:\\a.txt", "C:\\a-copy.txt");
    onEachWrite([&](int write) {
        if (write == 1)
            protocol::requestCancel(m_data, CancelPath, stateOf("2").value().id);
    });
    pass();
    m_clock.advance(1.0);
    pass();

    EXPECT_EQ(stateOf("1")->phase, RequestPhase::Done);
    EXPECT_EQ(stateOf("2")->phase, RequestPhase::Cancelled);
    EXPECT_FALSE(requestWaits("2"));
    EXPECT_FALSE(existsHost(nodeA("a-copy.txt")));
    EXPECT_NE(log().find("request 2 cancelled before it started"), std::string::npos) << log();
}

// A copy cancelled half way stops: its partial file is removed, the target it would have replaced
// stays as it was, the request is deleted, and the engine goes on with the next.
TEST_F(RequestStatesTest, ARunningCopyCancelledStopsAndLeavesTheTargetAsItWas)
{
    writeLargeSource("big.bin", 8);
    writeHost(nodeA("target.bin"), "the old target");
    writeHost(nodeA("a.txt"), "a");
    copyRequest("1", "C:\\big.bin", "C:\\target.bin", true);
    copyRequest("2", "C:\\a.txt", "C:\\a-copy.txt");
    onEachWrite([&](int write) {
        if (write == 3)
            protocol::requestCancel(m_data, CancelPath, stateOf("1").value().id);
    });
    pass();

    EXPECT_EQ(readHost(nodeA("target.bin")), "the old target");
    EXPECT_FALSE(partialsLeftIn(""));
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_EQ(readHost(nodeA("a-copy.txt")), "a") << "the engine goes on with the next request";
    m_clock.advance(1.0);
    pass();
    EXPECT_EQ(stateOf("1")->phase, RequestPhase::Cancelled);
    EXPECT_EQ(stateOf("2")->phase, RequestPhase::Done);
    EXPECT_NE(log().find("request 1 cancelled while it ran"), std::string::npos) << log();
    EXPECT_TRUE(protocol::readCancels(m_data, CancelPath).empty()) << "a cancel dealt with is dropped";
}

// Writes come a few times a second at most; a request's end is written late, never lost.
TEST_F(RequestStatesTest, ThrottledWritesKeepTheFinalState)
{
    writeHost(nodeA("a.txt"), "a");
    copyRequest("1", "C:\\a.txt", "C:\\b.txt");
    pass();
    EXPECT_EQ(stateOf("1")->phase, RequestPhase::Running) << "written as the copy began";
    m_clock.advance(engine::RequestTracker::WriteIntervalSeconds);
    pass();
    EXPECT_EQ(stateOf("1")->phase, RequestPhase::Done);

    copyRequest("2", "C:\\a.txt", "C:\\c.txt");
    pass();
    EXPECT_FALSE(stateOf("2")) << "written again within the interval";
    m_clock.advance(engine::RequestTracker::WriteIntervalSeconds);
    pass();
    ASSERT_TRUE(stateOf("2"));
    EXPECT_EQ(stateOf("2")->phase, RequestPhase::Done);

    copyRequest("3", "C:\\a.txt", "C:\\d.txt");
    pass();
    m_engine.reset(); // an engine that stops writes what it has not written yet
    ASSERT_TRUE(stateOf("3"));
    EXPECT_EQ(stateOf("3")->phase, RequestPhase::Done);
}

// Spool numbers are reused; ids are not, across restarts either. The finished requests of the
// earlier run stay in the list.
TEST_F(RequestStatesTest, IdsAreNeverReusedAcrossRestarts)
{
    writeHost(nodeA("a.txt"), "a");
    copyRequest("1", "C:\\a.txt", "C:\\b.txt");
    pass();
    m_engine.reset();
    copyRequest("1", "C:\\a.txt", "C:\\c.txt");
    pass();
    m_engine.reset();

    const auto all = states().requests;
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].toPath, "C:\\b.txt");
    EXPECT_EQ(all[1].toPath, "C:\\c.txt");
    EXPECT_LT(all[0].id, all[1].id);
    EXPECT_GT(states().nextId, all[1].id);
}

// Only the last finished requests are kept.
TEST_F(RequestStatesTest, TheOldestFinishedRequestsAreDropped)
{
    protocol::RequestStates earlier;
    for (std::uint64_t id = 1; id <= engine::RequestTracker::FinishedKept; ++id)
        earlier.requests.push_back(
            {id, "1", "Delete", "", "", "node-a", "C:\\x", RequestPhase::Done, 0, 0, 0, ""});
    earlier.nextId = engine::RequestTracker::FinishedKept + 1;
    protocol::writeStates(m_data, StatesPath, earlier);

    writeHost(nodeA("a.txt"), "a");
    copyRequest("1", "C:\\a.txt", "C:\\b.txt");
    pass();
    m_engine.reset();

    const auto all = states().requests;
    ASSERT_EQ(all.size(), engine::RequestTracker::FinishedKept);
    EXPECT_EQ(all.front().id, 2u);
    EXPECT_EQ(all.back().toPath, "C:\\b.txt");
}

} // namespace
} // namespace enginetest

/*
 * Tests of the engine link. TransferLink cancels a request by writing its id to the engine's
 * cancel file. It also takes the window's request file away, but only while the request is still
 * waiting and the file still names the same destination. It rereads the engine's states only after
 * they change. The free functions turn a request's numbers and phase into the text the window
 * shows. FinishWatch keeps what it has seen between readings, so that each request that finishes
 * after its first look is reported once.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "engine_link/transfers.h"
#include "protocol/request.h"
#include "protocol/request_states.h"

namespace {

using protocol::RequestPhase;
using protocol::RequestState;

// Each test writes request files into the fixture's databank. It then checks the file and the
// cancel list that the link leaves there.
class TransferLinkTest : public DatabankFixture
{
  protected:
    // The request the window wrote as C:\In\<number>.
    void writeRequest(const std::string& number, const std::string& toPath)
    {
        // The lines end in CRLF. ToPath is the field a cancel compares with the state: two
        // requests that differ only there are treated as different requests.
        write("In/" + number,
              "ReturnFile=C:\\ret\r\nToName=node-a\r\nToPath=" + toPath + "\r\nmoxAction=Delete\r\n");
    }

    // The fields go in this order: id, number, action, from node, from path, to node, to path,
    // phase, three counters, and reason. A delete has no source, so the from fields stay empty.
    static RequestState waitingDelete(std::uint64_t id, const std::string& number, const std::string& toPath)
    {
        return {id, number, "Delete", "", "", "node-a", toPath, RequestPhase::Waiting, 0, 0, 0, ""};
    }

    // This member is built from the fixture's data, so the databank exists before the link does.
    engine_link::TransferLink link{data};
};

TEST_F(TransferLinkTest, CancellingAWaitingRequestTakesItsFileAwayAndAsksTheEngine)
{
    writeRequest("3", "C:\\a.txt");
    link.cancel(waitingDelete(17, "3", "C:\\a.txt"));
    EXPECT_FALSE(exists("In/3"));
    // The cancel carries the request's id, not the number that names its file.
    EXPECT_EQ(protocol::readCancels(data, "C:\\mox-engine.cancel"), (std::vector<std::uint64_t>{17}));
}

// The states are read a moment late: by then the engine may have finished the request and the
// window written another under the same number, which a cancel must leave alone.
TEST_F(TransferLinkTest, AWaitingRequestsNumberHoldingAnotherRequestIsLeftAlone)
{
    writeRequest("3", "C:\\other.txt");
    // The state names C:\a.txt, but the file under number 3 names C:\other.txt, so the file stays.
    // The engine is still asked to cancel id 17.
    link.cancel(waitingDelete(17, "3", "C:\\a.txt"));
    EXPECT_TRUE(exists("In/3"));
    EXPECT_EQ(protocol::readCancels(data, "C:\\mox-engine.cancel"), (std::vector<std::uint64_t>{17}));
}

TEST_F(TransferLinkTest, CancellingARunningRequestLeavesItsFileToTheEngine)
{
    writeRequest("3", "C:\\a.txt");
    RequestState running = waitingDelete(17, "3", "C:\\a.txt");
    // Once the engine is running the request, the file belongs to it. Only the cancel id is
    // written.
    running.phase = RequestPhase::Running;
    link.cancel(running);
    EXPECT_TRUE(exists("In/3"));
    EXPECT_EQ(protocol::readCancels(data, "C:\\mox-engine.cancel"), (std::vector<std::uint64_t>{17}));
}

TEST_F(TransferLinkTest, StatesAreReadWhenTheyChange)
{
    // With no states file, the first read yields nothing.
    EXPECT_FALSE(link.readIfChanged()) << "no engine has written any";
    protocol::RequestStates states;
    states.nextId = 2;
    states.requests = {waitingDelete(1, "1", "C:\\a.txt")};
    protocol::writeStates(data, "C:\\mox-engine.states", states);
    EXPECT_EQ(link.readIfChanged(), states);
    // Only the phase changes, yet the rewritten file counts as a change and is read again.
    states.requests[0].phase = RequestPhase::Done;
    protocol::writeStates(data, "C:\\mox-engine.states", states);
    EXPECT_EQ(link.readIfChanged(), states);
}

TEST(TransferTextTest, SpeedAndTimeLeft)
{
    // Units go up in steps of 1000 with one decimal, so 12345 becomes 12.3 KB/s. A speed of 0
    // gives empty text.
    const std::pair<double, const char*> speeds[] = {
        {0, ""}, {850, "850 B/s"}, {12345, "12.3 KB/s"}, {4.56e6, "4.6 MB/s"}, {2.5e9, "2.5 GB/s"}};
    for (const auto& [speed, text] : speeds)
        EXPECT_EQ(engine_link::speedText(speed), text) << speed;

    struct Left
    {
        std::uint64_t done, total;
        double speed;
        const char* text;
    };
    // Time left is the bytes still to go divided by the speed, rounded up to a whole second. So
    // 1001 bytes at 1000 B/s is 1.001 s, shown as 2 s. 245000 bytes is 245 s, shown as 4 min 5 s.
    // 7500 s shows as 2 h 5 min, and the seconds are dropped.
    const Left lefts[] = {
        {0, 100, 0, ""},        // no speed yet
        {50, 100, 10, "5 s"},   //
        {0, 1001, 1000, "2 s"}, // a second begun counts
        {0, 245'000, 1000, "4 min 5 s"},
        {0, 7'500'000, 1000, "2 h 5 min"},
        {100, 100, 10, "0 s"},
    };
    for (const Left& left : lefts)
        EXPECT_EQ(engine_link::timeLeftText(left.done, left.total, left.speed), left.text) << left.total;
}

TEST(TransferTextTest, OutcomeAndProgress)
{
    RequestState request{1,  "1", "Copy", "node-a", "C:\\a", "", "C:\\b", RequestPhase::Running,
                         25, 200, 5,      ""};
    // 25 of 200 is 12.5 percent, shown as 12.
    EXPECT_EQ(engine_link::percentDone(request), 12);
    EXPECT_EQ(engine_link::outcomeText(request), "Running");
    EXPECT_TRUE(engine_link::isCancellable(request));
    EXPECT_EQ(engine_link::locationText(request.fromNode, request.fromPath), "C:\\a on node-a");
    // An empty node gives the path alone.
    EXPECT_EQ(engine_link::locationText(request.toNode, request.toPath), "C:\\b");

    request.phase = RequestPhase::Failed;
    request.reason = "disk full";
    EXPECT_EQ(engine_link::outcomeText(request), "Failed: disk full");
    // A failed request shows 0 percent whatever its counters hold, and a done one shows 100.
    EXPECT_EQ(engine_link::percentDone(request), 0);
    EXPECT_FALSE(engine_link::isCancellable(request));
    request.phase = RequestPhase::Done;
    EXPECT_EQ(engine_link::percentDone(request), 100);
}

// The request's number is its id as text. Only the id and the phase vary between calls.
RequestState finished(std::uint64_t id, RequestPhase phase)
{
    return {id, std::to_string(id), "Copy", "node-a", "C:\\a", "Desk", "C:\\b", phase, 0, 0, 0, ""};
}

std::vector<std::uint64_t> idsOf(const std::vector<RequestState>& requests)
{
    std::vector<std::uint64_t> ids;
    for (const RequestState& request : requests)
        ids.push_back(request.id);
    return ids;
}

using Ids = std::vector<std::uint64_t>;

// What had ended before the window looked is not news; what it saw running, and what came after its
// first look, is, once.
TEST(FinishWatchTest, TellsEachRequestThatFinishesAfterTheFirstLookOnce)
{
    // The watch remembers between calls which requests it saw unfinished.
    engine_link::FinishWatch watch;
    protocol::RequestStates states{3, {finished(1, RequestPhase::Done), finished(2, RequestPhase::Running)}};
    // On the first look, request 1 has already ended and is never news. Request 2 is noted as
    // running.
    EXPECT_EQ(idsOf(watch.newlyFinished(states)), Ids{});

    states = {6,
              {finished(1, RequestPhase::Done), finished(2, RequestPhase::Done),
               finished(3, RequestPhase::Cancelled), finished(4, RequestPhase::Waiting),
               finished(5, RequestPhase::Failed)}};
    // Request 4 is still waiting, so it is not finished. Request 1 ended before the first look.
    EXPECT_EQ(idsOf(watch.newlyFinished(states)), (Ids{2, 3, 5})) << "3 and 5 were never seen running";
    EXPECT_EQ(idsOf(watch.newlyFinished(states)), Ids{}) << "the same reading again";
    EXPECT_EQ(idsOf(watch.newlyFinished(std::nullopt)), Ids{}) << "nothing read";

    states = {
        7,
        {finished(4, RequestPhase::Done), finished(2, RequestPhase::Done), finished(6, RequestPhase::Done)}};
    // Ids come out in ascending order even though the reading lists 4, 2, 6. Request 2 was already
    // reported.
    EXPECT_EQ(idsOf(watch.newlyFinished(states)), (Ids{4, 6})) << "oldest first";
}

TEST(FinishWatchTest, AFirstLookWithoutStatesTakesEveryRequestAsNew)
{
    engine_link::FinishWatch watch;
    // A look that reads nothing does not count as the first look. The next reading reports request
    // 1, even though it was already done.
    EXPECT_EQ(idsOf(watch.newlyFinished(std::nullopt)), Ids{});
    EXPECT_EQ(idsOf(watch.newlyFinished(protocol::RequestStates{2, {finished(1, RequestPhase::Done)}})),
              Ids{1});
}

TEST(TransferTextTest, WhatTheStatusBarSaysOfAFinishedRequest)
{
    // Given the local node "Desk One", a copy from another node to it is a Download and a copy
    // from it is an Upload. The node match ignores case. A copy within one node is a Duplicate,
    // and other actions use their own name. The file name is the last part of the source path, or
    // of the destination path when there is no source.
    const struct
    {
        RequestState request;
        const char* text;
    } cases[] = {
        {{1, "1", "Copy", "node-a", "C:\\data\\a.txt", "Desk One", "C:\\Documents\\a.txt", RequestPhase::Done,
          0, 0, 0, ""},
         "Download of a.txt finished"},
        {{1, "1", "Copy", "node-a", "C:\\data\\a.txt", "desk one", "C:\\Documents\\a.txt",
          RequestPhase::Failed, 0, 0, 0, "disk full"},
         "Download of a.txt failed"},
        {{1, "1", "Copy", "Desk One", "C:\\Documents\\b.txt", "node-a", "C:\\b.txt", RequestPhase::Cancelled,
          0, 0, 0, ""},
         "Upload of b.txt cancelled"},
        {{1, "1", "Copy", "node-a", "C:\\c.txt", "node-a", "C:\\d.txt", RequestPhase::Done, 0, 0, 0, ""},
         "Duplicate of c.txt finished"},
        {{1, "1", "Rename", "node-a", "C:\\e.txt", "node-a", "C:\\f.txt", RequestPhase::Done, 0, 0, 0, ""},
         "Rename of e.txt finished"},
        {{1, "1", "Delete", "", "", "node-a", "C:\\dir\\g.txt", RequestPhase::Done, 0, 0, 0, ""},
         "Delete of g.txt finished"},
        {{1, "1", "Compare", "Desk One", "C:\\h.txt", "node-a", "C:\\h.txt", RequestPhase::Done, 0, 0, 0, ""},
         "Compare of h.txt finished"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_link::finishedText(c.request, "Desk One"), c.text) << c.text;
}

} // namespace

// Below 1000 the size shows as whole bytes. Above that it shows with one decimal, up to GB, the
// largest unit, so 7e12 bytes shows as 7000.0 GB.
TEST(TransferTextTest, Sizes)
{
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {12345, "12.3 KB"},
        {4'560'000, "4.6 MB"},
        {2'500'000'000, "2.5 GB"},
        {7'000'000'000'000, "7000.0 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(engine_link::bytesText(bytes), text) << bytes;
}

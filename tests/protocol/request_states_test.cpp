#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/request_states.h"
#include "tests/engine_link/databank_fixture.h"

namespace {

using protocol::RequestPhase;
using protocol::RequestState;
using protocol::RequestStates;

class RequestStatesTest : public DatabankFixture
{
  protected:
    const std::string states = "C:\\mox-engine.states";
    const std::string cancels = "C:\\mox-engine.cancel";
};

// A job over several files as it runs, and as it ended.
RequestState folderJob(std::uint64_t id, RequestPhase phase)
{
    RequestState state;
    state.id = id;
    state.spoolNumber = "4";
    state.action = "Copy";
    state.fromNode = "node-a";
    state.fromPath = "C:\\photos";
    state.toNode = "node-b";
    state.toPath = "C:\\backup";
    state.phase = phase;
    if (phase == RequestPhase::Running) {
        state.bytesDone = 300;
        state.bytesTotal = 900;
        state.filesDone = 3;
        state.filesTotal = 9;
        state.currentFile = "photos/2026/a=b.jpg";
    } else {
        state.reason = "2 targets exist";
        state.job = protocol::JobOutcome{1, 2, 3, 4, 5, 6, 2, {"photos/x.jpg", "photos/y.jpg"}};
    }
    return state;
}

RequestStates sample()
{
    RequestStates states;
    states.nextId = 42;
    states.requests = {
        {7, "3", "Copy", "node-a", "C:\\big file.bin", "Desk One", "C:\\in\\big=file.bin",
         RequestPhase::Running, 5 << 20, 100 << 20, 1234567, "", 0, 0, "", std::nullopt},
        {8, "1", "Delete", "", "", "node-b", "C:\\old.txt", RequestPhase::Waiting, 0, 0, 0, "", 0, 0, "", std::nullopt},
        {5, "2", "Copy", "node-a", "C:\\a", "node-b", "C:\\b", RequestPhase::Failed, 0, 0, 0,
         "the file C:\\a on node-a does not exist", 0, 0, "", std::nullopt},
        {4, "2", "Rename", "", "C:\\x", "node-b", "C:\\y ", RequestPhase::Done, 0, 0, 0, "", 0, 0, "", std::nullopt},
        {3, "1", "Copy", "node-a", "C:\\c", "node-b", "C:\\d", RequestPhase::Cancelled, 0, 0, 0, "", 0, 0, "", std::nullopt},
    };
    states.requests.push_back(folderJob(9, RequestPhase::Running));
    states.requests.push_back(folderJob(10, RequestPhase::Failed));
    // A sync names the rows it left as they changed since the compare.
    RequestState sync = folderJob(11, RequestPhase::Failed);
    sync.action = "Sync_Folders";
    sync.job->changed = 3;
    sync.job->firstChanged = {"photos\\x.jpg", "notes.txt"};
    states.requests.push_back(sync);
    return states;
}

// What the engine writes is what the window reads: every phase, a "=" inside a path and a blank at
// its end included.
TEST_F(RequestStatesTest, WhatTheEngineWritesTheWindowReads)
{
    protocol::writeStates(data, states, sample());
    EXPECT_EQ(protocol::readStates(data, states), sample());

    RequestStates fewer = sample();
    fewer.requests.resize(1);
    fewer.nextId = 43;
    protocol::writeStates(data, states, fewer);
    EXPECT_EQ(protocol::readStates(data, states), fewer) << "the whole file is replaced";
}

TEST_F(RequestStatesTest, AMissingDatabankHoldsNoStates)
{
    EXPECT_EQ(protocol::readStates(data, states), RequestStates{});
}

TEST(RequestStatesFormatTest, ARunningRequestIsWrittenWithItsProgressAndALineBreakBecomesABlank)
{
    RequestStates states;
    states.nextId = 10;
    states.requests = {
        {9, "2", "Copy", "node-a", "C:\\a", "", "C:\\b", RequestPhase::Running, 10, 20, 2.6, "", 0, 0, "", std::nullopt},
        {8, "1", "Copy", "", "C:\\a", "", "C:\\b", RequestPhase::Failed, 3, 4, 5, "disk\r\nfull", 0, 0, "", std::nullopt}};
    EXPECT_EQ(
        protocol::statesLines(states),
        (std::vector<std::string>{"NextId=10", "Id=9", "Spool=2", "Action=Copy", "FromNode=node-a",
                                  "FromPath=C:\\a", "ToPath=C:\\b", "State=Running", "BytesDone=10",
                                  "BytesTotal=20", "Speed=3", "Id=8", "Spool=1", "Action=Copy",
                                  "FromPath=C:\\a", "ToPath=C:\\b", "State=Failed", "Reason=disk  full"}));
}

// A reader passes over what it does not understand instead of making it up.
TEST(RequestStatesFormatTest, ReadingPassesOverWhatItDoesNotUnderstand)
{
    const RequestStates read = protocol::parseStates({
        "Spool=9",              // before any Id: belongs to no request
        "nextid = 12",          // keys regardless of case and blanks
        "Id=1", "State=Paused", // unknown phase: left out
        "Id=x", "State=Done",   // no number: left out
        "Id=2", "no entry here", "Colour=red", "STATE= done ", "BytesDone=lots",
        "Id=3",                               // no state at all: left out
        "Id=4", "State=Done", "State=Paused", // its last phase unknown: left out
    });
    ASSERT_EQ(read.requests.size(), 1u);
    EXPECT_EQ(read.nextId, 12u);
    EXPECT_EQ(read.requests[0].id, 2u);
    EXPECT_EQ(read.requests[0].phase, RequestPhase::Done);
    EXPECT_EQ(read.requests[0].bytesDone, 0u);
}

// The window adds cancels while the engine drops those it has dealt with; neither loses the other's.
TEST_F(RequestStatesTest, CancelsAddedStayWhenOthersAreDropped)
{
    protocol::requestCancel(data, cancels, 7);
    protocol::requestCancel(data, cancels, 12);
    protocol::requestCancel(data, cancels, 30);
    EXPECT_EQ(protocol::readCancels(data, cancels), (std::vector<std::uint64_t>{7, 12, 30}));

    protocol::dropCancels(data, cancels, {7, 30});
    protocol::requestCancel(data, cancels, 31);
    EXPECT_EQ(protocol::readCancels(data, cancels), (std::vector<std::uint64_t>{12, 31}));
}

TEST(RequestStatesFormatTest, CancelLinesOtherThanTheListAreNoCancels)
{
    EXPECT_EQ(protocol::parseCancels({"Cancel1=4", "cancel2 = 5", "Cancel3=soon", "Other1=6", "Cancel4"}),
              (std::vector<std::uint64_t>{4, 5}));
}

} // namespace

/*
 * Tests how one engine pass takes request files from mox/in. It checks the order requests are
 * taken in and which names count as requests. It checks that incomplete or unended requests wait
 * up to sixty seconds before they are set aside in mox/rejected, and that unparsable ones are set
 * aside at once with a reason. It also checks that a request whose answer cannot be written stays
 * without being carried out again. Each test writes files through the EngineTest fixture, calls
 * pass() to run the engine once, then reads the return file, the log and whether the request file
 * still waits.
 */
#include <string>

#include <gtest/gtest.h>

#include "basics/name_match.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using SpoolTest = EngineTest;

// The window takes the lowest number free for each request, so numbers freed meanwhile do not tell
// the order in which requests were written; their files' times do, and numbers order those written
// at one moment.
TEST_F(SpoolTest, CompleteRequestsAreTakenInTheOrderTheyWereWritten)
{
    // Times are seconds added to 1'700'000'000. "10" at 1000 is oldest, "1" and "33" share 2000
    // and go by number, and "2" at 3000 is newest, which gives the order 10, 1, 33, 2 checked
    // below.
    const std::pair<const char*, std::int64_t> written[] = {{"10", 1000}, {"2", 3000}, {"1", 2000}, {"33", 2000}};
    for (const auto& [number, seconds] : written) {
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", "node-a"},
                         {"ToPath", "C:"},
                         {"moxAction", "Call_Directory"}});
        // The time is set after request() has written the file, so the write itself does not
        // replace it.
        testsupport::setModifiedAt(hostC(std::string("mox/in/") + number), 1'700'000'000 + seconds);
    }
    pass();
    const std::string log = this->log();
    // Each search starts where the previous request was found, so a request logged earlier than
    // its predecessor is not found and fails the assertion.
    std::size_t at = 0;
    for (const std::string number : {"10", "1", "33", "2"}) {
        const std::size_t found = log.find("request " + number + " Call_Directory", at);
        ASSERT_NE(found, std::string::npos) << "request " << number << " in order:\n" << log;
        at = found;
        // Each one was carried out, so its file is gone from mox/in.
        EXPECT_FALSE(requestWaits(number));
    }
}

TEST_F(SpoolTest, OtherFilesInTheInputDirectoryAreNoRequests)
{
    // None of these is a plain number: "007" has a leading zero, "abc" has letters, "1.tmp" has an
    // extension and ".1" starts with a dot.
    for (const std::string name : {"007", "abc", "1.tmp", ".1"})
        request(name, {{"ReturnFile", "C:\\mox\\ret"},
                       {"ToName", "node-a"},
                       {"ToPath", "C:"},
                       {"moxAction", "Call_Directory"}});
    pass();
    for (const std::string name : {"007", "abc", "1.tmp", ".1"})
        EXPECT_TRUE(requestWaits(name)) << name;
    // No return file appeared, so not one of them was carried out.
    EXPECT_FALSE(exists("mox/ret"));
}

TEST_F(SpoolTest, IncompleteRequestWaitsThenGoesToRejectedAfterSixtySeconds)
{
    // moxAction is missing, so the request is incomplete rather than unparsable.
    request("1", {{"ReturnFile", "C:\\mox\\ret"}, {"ToName", "node-a"}, {"ToPath", "C:"}});
    pass();
    // 59 seconds after it was first seen it is still inside the sixty-second limit.
    m_clock.advance(59);
    pass();
    EXPECT_TRUE(requestWaits("1")) << "its writer may still finish it";
    EXPECT_FALSE(exists("mox/ret"));
    // That makes 60.5 seconds in all, past the limit.
    m_clock.advance(1.5);
    pass();
    EXPECT_FALSE(requestWaits("1"));
    // The rejected copy keeps the request's bytes unchanged, CRLF line ends included.
    EXPECT_EQ(read("mox/rejected/1"), "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\r\n");
    EXPECT_NE(read("mox/mox-engine.log").find("request 1 rejected"), std::string::npos);
    // The reason given for the rejection names the request as incomplete.
    EXPECT_NE(log().find("incomplete"), std::string::npos) << log();
    EXPECT_FALSE(exists("mox/ret")) << "nothing was carried out";
}

TEST_F(SpoolTest, IncompleteRequestThatGrowsIsGivenItsTimeAfresh)
{
    request("1", {{"ReturnFile", "C:\\mox\\ret"}});
    pass();
    // After 50 seconds the request grows by a line, which restarts its sixty seconds.
    m_clock.advance(50);
    request("1", {{"ReturnFile", "C:\\mox\\ret"}, {"ToName", "node-a"}});
    pass();
    // 100 seconds have passed since it was first written, but only 50 since it last grew, so it
    // must still wait.
    m_clock.advance(50);
    pass();
    EXPECT_TRUE(requestWaits("1"));
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:"},
                  {"moxAction", "Call_Directory"}});
    pass();
    EXPECT_FALSE(requestWaits("1"));
    // New=Yes in the return file shows that the directory call was answered.
    EXPECT_EQ(returnedValue("New"), "Yes");
}

TEST_F(SpoolTest, RequestWhoseLastLineIsUnendedWaitsForIt)
{
    const std::string head = "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\r\n";
    // All four keys are present in spirit, but the last line has no CRLF, so the writer may still
    // be writing it.
    write("mox/in/1", head + "moxAction=Ca");
    pass();
    EXPECT_TRUE(requestWaits("1")) << "its writer is still at the last line";
    EXPECT_FALSE(exists("mox/rejected/1"));
    write("mox/in/1", head + "moxAction=Call_Directory\r\n");
    pass();
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_EQ(returnedValue("New"), "Yes");

    // The same unended file, left unchanged for 61 seconds, goes to mox/rejected as it stands.
    write("mox/in/2", head + "moxAction=Ca");
    pass();
    m_clock.advance(61);
    pass();
    EXPECT_EQ(read("mox/rejected/2"), head + "moxAction=Ca") << "unchanged too long, set aside";
    EXPECT_NE(log().find("request 2 rejected"), std::string::npos) << log();
}

TEST_F(SpoolTest, UnparsableRequestGoesToRejectedAtOnceWithItsReason)
{
    // Each reason is a piece of text expected in the log. Keys are compared ignoring case, so
    // ToPath and topath count as one key given twice. A request that has moxAction but no
    // ReturnFile is rejected at once instead of being left to wait.
    const struct
    {
        std::string bytes, reason;
    } cases[] = {
        {"ReturnFile=C:\\mox\\ret\r\ngarbage\r\nmoxAction=Call_Directory\r\n", "no key=value entry"},
        {"ReturnFile=C:\\mox\\ret\r\n=v\r\nmoxAction=Call_Directory\r\n", "no key=value entry"},
        {"ReturnFile=C:\\mox\\ret\r\nShell=rm -rf /\r\nmoxAction=Call_Directory\r\n", "no request key"},
        {"ReturnFile=C:\\mox\\ret\r\nToPath=C:\r\ntopath=D:\r\nmoxAction=Call_Directory\r\n", "given twice"},
        {"ReturnFile=C:\\mox\\ret\r\nmoxAction=Format\r\n", "Format is unknown"},
        {"ToName=node-a\r\nmoxAction=Call_Directory\r\n", "no ReturnFile"},
    };
    // Each case is written as its own request, numbered from 1.
    int number = 1;
    for (const auto& c : cases) {
        const std::string name = std::to_string(number++);
        write("mox/in/" + name, c.bytes);
        pass();
        EXPECT_FALSE(requestWaits(name)) << c.reason;
        EXPECT_EQ(read("mox/rejected/" + name), c.bytes) << c.reason;
        EXPECT_NE(log().find("request " + name + " rejected"), std::string::npos) << c.reason;
        EXPECT_NE(log().find(c.reason), std::string::npos) << c.reason << "\n" << log();
    }
    // No case reached the return file.
    EXPECT_FALSE(exists("mox/ret"));
}

TEST_F(SpoolTest, RejectedRequestNeverOverwritesAnEarlierOne)
{
    // The same name 4 is rejected three times; the first copy keeps its name and later copies get
    // .1 and .2, so no earlier copy is lost.
    for (int round = 0; round < 3; ++round) {
        // The request has no ReturnFile, so each round rejects it at once.
        write("mox/in/4", "moxAction=Call_Directory\r\n");
        pass();
    }
    EXPECT_TRUE(exists("mox/rejected/4"));
    EXPECT_TRUE(exists("mox/rejected/4.1"));
    EXPECT_TRUE(exists("mox/rejected/4.2"));
}

TEST_F(SpoolTest, RequestStaysUntilItsAnswerIsWrittenAndIsNotCarriedOutTwice)
{
    writeHost(nodeA("d/a.txt"), "a");
    writeHost(nodeA("d/b.txt"), "b");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d"},
                  {"moxAction", "Call_Directory"}});
    pass();
    // The first listing of C:\d names a.txt as File1.
    ASSERT_EQ(returnedValue("File1"), "a.txt");

    // The return databank cannot be replaced: the engine cannot write its listing answers.
    m_faultyFiles.fail(
        testsupport::Call::Replace,
        platform::Failure(platform::FailureKind::Io, "Cannot replace C:\\mox\\ret: disk full", 28),
        [](const testsupport::CallSeen& call) { return basics::equalsIgnoringCase(call.path, "C:\\mox\\ret"); });
    request("2", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d\\a.txt"},
                  {"moxAction", "Delete"}});
    // The delete runs, but its answer cannot replace the return file. The request therefore stays
    // in mox/in and the return file keeps the earlier listing.
    pass();
    EXPECT_FALSE(existsHost(nodeA("d/a.txt"))) << "carried out";
    EXPECT_TRUE(requestWaits("2")) << "but not answered";
    EXPECT_EQ(returnedValue("File1"), "a.txt");
    EXPECT_NE(log().find("request 2 kept"), std::string::npos) << log();
    // A second pass with the fault still set leaves the request waiting. find and rfind agree only
    // if "kept" was logged a single time.
    pass();
    EXPECT_TRUE(requestWaits("2"));
    EXPECT_EQ(log().find("request 2 kept"), log().rfind("request 2 kept")) << "logged once while it lasts";

    m_faultyFiles.clear(testsupport::Call::Replace);
    // Once Replace works, the answer is written: its listing shows b.txt first now that a.txt is
    // gone. No MSGBOX is set, which shows that the delete, whose file no longer exists, was not
    // run a second time.
    pass();
    EXPECT_FALSE(requestWaits("2"));
    EXPECT_EQ(returnedValue("File1"), "b.txt");
    EXPECT_NE(returnedValue("MSGBOX"), "Yes") << "the delete was not tried again";
}

} // namespace
} // namespace enginetest

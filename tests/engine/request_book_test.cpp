#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/request_book.h"
#include "engine/request_spool.h"
#include "engine/request_tracker.h"
#include "engine_fixture.h"
#include "protocol/request.h"
#include "protocol/request_states.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using engine::RequestStage;
using protocol::RequestPhase;

constexpr const char* RequestPath = "C:\\mox\\in\\1";
constexpr const char* StatesPath = "C:\\mox\\mox-engine.states";

const std::string Listing =
    "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\a\r\nmoxAction=Call_Directory\r\n";
// Listing with another directory and the same length.
const std::string OtherListing =
    "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\b\r\nmoxAction=Call_Directory\r\n";
// Listing whose writer is still in its last line: the line end is missing, blanks stand in its place.
const std::string UnendedListing =
    "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\a\r\nmoxAction=Call_Directory  ";

// The book on its own, over the fixture's input directory C:\mox\in.
class RequestBookTest : public EngineTest
{
  protected:
    platform::FileStat statOf(const std::string& number = "1")
    {
        return *m_faultyFiles.ordinaryFileStat("C:\\mox\\in\\" + number);
    }
    // Reads request 1 through the book; settled: whether its times are taken to have settled.
    const engine::RequestRecord& read(bool settled = true) { return m_book.read("1", statOf(), settled); }
    int opens() const { return m_faultyFiles.count(testsupport::Call::Open, RequestPath); }

    // Puts bytes in place of request 1 as another file with the same length and modification time.
    void replaceKeepingLengthAndTime(const std::string& bytes)
    {
        const auto time = fs::last_write_time(hostC("mox/in/1"));
        write("mox/in/new", bytes);
        fs::last_write_time(hostC("mox/in/new"), time);
        fs::rename(hostC("mox/in/new"), hostC("mox/in/1"));
    }
    // Writes bytes into request 1's own file (same inode), keeping its modification time.
    void overwriteInPlaceKeepingTime(const std::string& bytes)
    {
        const auto time = fs::last_write_time(hostC("mox/in/1"));
        std::fstream file(hostC("mox/in/1"), std::ios::in | std::ios::out | std::ios::binary);
        file << bytes;
        file.close();
        fs::last_write_time(hostC("mox/in/1"), time);
    }

    std::vector<protocol::RequestState> states()
    {
        m_tracker.flush(true);
        return protocol::readStates(m_data, StatesPath).requests;
    }

    engine::RequestSpool m_spool{m_faultyFiles, basics::WindowsPath("C:\\mox\\in"),
                                 basics::WindowsPath("C:\\mox\\rejected")};
    engine::RequestTracker m_tracker{m_data, m_log, StatesPath, "C:\\mox\\mox-engine.cancel"};
    engine::RequestBook m_book{m_data, m_spool, m_tracker, m_log};
};

TEST_F(RequestBookTest, AFileIsReadOnceWhileItStandsUnchanged)
{
    write("mox/in/1", Listing);
    EXPECT_EQ(read().parsed.request.toPath, "C:\\a");
    const int opensAfterReading = opens();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read().parsed.request.toPath, "C:\\a");
    EXPECT_EQ(opens(), opensAfterReading);
}

// The pass shows the request waiting and then carries it out from the one reading.
TEST_F(RequestBookTest, ThePassReadsASettledRequestOnce)
{
    write("mox/in/1", Listing);
    while (!m_faultyFiles.timesSettled(statOf()))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int opensBefore = opens();
    protocol::readRequest(m_data, RequestPath);
    const int opensOfAReading = opens() - opensBefore;
    pass();
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_NE(log().find("request 1 done"), std::string::npos) << log();
    EXPECT_EQ(opens(), opensBefore + 2 * opensOfAReading);
}

TEST_F(RequestBookTest, AFileReplacedUnderTheSameNumberIsReadAnew)
{
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"another file of the same length and time", [this] { replaceKeepingLengthAndTime(OtherListing); }},
        {"the same file grown",
         [this] {
             // A line of blanks, which the parser passes over, makes it longer.
             write("mox/in/1", "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\b\r\n  \r\n"
                               "moxAction=Call_Directory\r\n");
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        write("mox/in/1", Listing);
        ASSERT_EQ(read().parsed.request.toPath, "C:\\a");

        c.make();

        EXPECT_EQ(read().parsed.request.toPath, "C:\\b");
    }
}

// A reading made before the file's times settled proves nothing: a change within the same tick
// leaves the metadata as it was.
TEST_F(RequestBookTest, AnIncompleteRequestBecomesComplete)
{
    const struct
    {
        const char* how;
        bool firstReadingSettled;
        std::function<void()> complete;
    } cases[] = {
        {"its line ended in place, read before its times settled", false,
         [this] { overwriteInPlaceKeepingTime(Listing); }},
        {"its line ended as a new file", true, [this] { replaceKeepingLengthAndTime(Listing); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove(hostC("mox/in/1"));
        write("mox/in/1", UnendedListing);
        const engine::RequestRecord& first = read(c.firstReadingSettled);
        EXPECT_TRUE(first.incomplete());
        EXPECT_FALSE(first.complete());

        c.complete();

        const engine::RequestRecord& then = read();
        EXPECT_TRUE(then.complete());
        EXPECT_FALSE(then.incomplete());
        EXPECT_EQ(then.parsed.request.toPath, "C:\\a");
    }
}

TEST_F(RequestBookTest, AnIncompleteRequestTimesOutOnceAndAfreshWhenReplaced)
{
    write("mox/in/1", UnendedListing);
    ASSERT_TRUE(read().incomplete());
    EXPECT_FALSE(m_book.incompleteTooLong("1"));
    m_clock.advance(engine::RequestBook::IncompleteTimeoutSeconds - 1);
    EXPECT_FALSE(m_book.incompleteTooLong("1"));

    replaceKeepingLengthAndTime(UnendedListing);
    ASSERT_TRUE(read().incomplete());
    m_clock.advance(1);
    EXPECT_FALSE(m_book.incompleteTooLong("1")) << "another file is given its own time";
    m_clock.advance(engine::RequestBook::IncompleteTimeoutSeconds);
    EXPECT_TRUE(m_book.incompleteTooLong("1"));
    EXPECT_FALSE(m_book.incompleteTooLong("1")) << "the verdict is given once";
}

TEST_F(RequestBookTest, ARequestCarriedOutIsNotTakenForANewOneWhileItsFileStands)
{
    write("mox/in/1", Listing);
    m_book.refresh({"1"});
    ASSERT_EQ(m_book.find("1")->stage, RequestStage::Waiting);
    read();
    m_book.start("1");
    m_book.finish("1", RequestPhase::Done);

    for (int i = 0; i < 2; ++i)
        m_book.refresh({"1"});
    EXPECT_EQ(m_book.find("1")->stage, RequestStage::Finished);
    auto all = states();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].phase, RequestPhase::Done);

    replaceKeepingLengthAndTime(OtherListing);
    m_book.refresh({"1"});
    all = states();
    ASSERT_EQ(all.size(), 2u) << "the new file is another request";
    EXPECT_EQ(all[1].phase, RequestPhase::Waiting);
    EXPECT_EQ(all[1].toPath, "C:\\b");
}

TEST_F(RequestBookTest, AWaitingRequestReplacedOrTakenAwayIsCancelled)
{
    write("mox/in/1", Listing);
    m_book.refresh({"1"});
    replaceKeepingLengthAndTime(OtherListing);
    m_book.refresh({"1"});
    auto all = states();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].phase, RequestPhase::Cancelled);
    EXPECT_EQ(all[1].phase, RequestPhase::Waiting);
    EXPECT_EQ(log().find("taken back"), std::string::npos) << "a replacement is no taking back:\n" << log();

    fs::remove(hostC("mox/in/1"));
    m_book.refresh({});
    all = states();
    EXPECT_EQ(all[1].phase, RequestPhase::Cancelled);
    EXPECT_NE(log().find("request 1 was taken back before it was carried out"), std::string::npos) << log();
    EXPECT_EQ(m_book.find("1"), nullptr);
}

TEST_F(RequestBookTest, ATroubleIsSaidOnceUntilItChanges)
{
    write("mox/in/1", Listing);
    read();
    const struct
    {
        const char* trouble; // nothing: the trouble is forgotten (the request got on)
        bool said;
    } steps[] = {
        {"disk full", true}, {"disk full", false}, {"no such file", true}, {"disk full", true},
        {nullptr, false},    {"disk full", true},  {"disk full", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.trouble ? step.trouble : "forgotten");
        if (!step.trouble) {
            m_book.forgetTrouble("1");
            continue;
        }
        EXPECT_EQ(m_book.troubleToSay("1", step.trouble), step.said);
    }
    // The trouble stays with the number, whatever file stands under it.
    replaceKeepingLengthAndTime(OtherListing);
    read();
    EXPECT_FALSE(m_book.troubleToSay("1", "disk full"));
    // A number gone from the input directory takes its trouble with it.
    fs::remove(hostC("mox/in/1"));
    m_book.refresh({});
    EXPECT_TRUE(m_book.troubleToSay("1", "disk full"));
}

} // namespace
} // namespace enginetest

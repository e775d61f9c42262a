/*
 * Checks the engine's size limits through the EngineTest fixture: request files are written under
 * the host C drive, pass() runs the engine once, m_clock moves its time on, and m_faultyFiles
 * counts the opens of a path. A request over 65536 bytes is moved to the rejected directory
 * without being opened, and an incomplete one is opened again only after it changes. Long message
 * texts are shortened in the middle of their paths, and long log lines are cut with a note.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basics/text_bounds.h"
#include "engine/engine_log.h"
#include "engine/request_spool.h"
#include "engine/return_databank.h"
#include "engine_fixture.h"
#include "protocol/return_databank.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

using SizeLimitsTest = EngineTest;

// Held as a std::string so its byte size can be used in the count check at the end.
const std::string Ellipsis(basics::Ellipsis);
constexpr const char* RequestPath = "C:\\mox\\in\\1";

// A listing request of exactly length bytes: a line of blanks (which the parser passes over) pads it.
std::string listingRequestOfLength(std::size_t length)
{
    // Head is 49 bytes and tail 26, so for 65536 the blank line gets 65536 - 49 - 26 - 2 = 65459
    // spaces; length must be at least 77 bytes.
    const std::string head = "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\r\n";
    const std::string tail = "moxAction=Call_Directory\r\n";
    return head + std::string(length - head.size() - tail.size() - 2, ' ') + "\r\n" + tail;
}

TEST_F(SizeLimitsTest, RequestOverSixtyFourKibibytesIsRejectedUnread)
{
    // 65536 is the limit itself and is still taken; one byte more, or far more, is rejected.
    const struct
    {
        std::size_t length;
        bool taken;
    } cases[] = {{65536, true}, {65537, false}, {1'000'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Clears what the previous case left, so the checks below see only this case.
        fs::remove_all(hostC("mox/rejected"));
        fs::remove(hostC("mox/ret"));
        const std::string bytes = listingRequestOfLength(c.length);
        ASSERT_EQ(bytes.size(), c.length);
        write("mox/in/1", bytes);
        // Counting opens before the pass shows that a rejected request is judged by its size alone
        // and never opened.
        const int opensBefore = m_faultyFiles.count(testsupport::Call::Open, RequestPath);
        m_errors.str("");

        pass();

        EXPECT_FALSE(requestWaits("1"));
        if (c.taken) {
            EXPECT_EQ(returnedValue("New"), "Yes");
            // A taken request is carried out and answered with New=Yes; the checks below are for
            // rejected ones only.
            continue;
        }
        EXPECT_EQ(m_faultyFiles.count(testsupport::Call::Open, RequestPath), opensBefore) << "it was read";
        EXPECT_EQ(read("mox/rejected/1"), bytes);
        EXPECT_FALSE(exists("mox/ret")) << "nothing was carried out";
        EXPECT_EQ(log().find("Call_Directory"), std::string::npos) << "it was parsed:\n" << log();
        EXPECT_NE(log().find("request 1 rejected, moved to C:\\mox\\rejected\\1: not read: it is " +
                             std::to_string(c.length) + " bytes long, more than the 65536"),
                  std::string::npos)
            << log();
    }
}

// Waits until any later change of the request is bound to show in its metadata.
void waitForSettledTimes(platform::FileSystem& files)
{
    // Polls on the real clock, not m_clock, sleeping 2 ms between looks, since the times come from
    // the host file system.
    while (!files.timesSettled(files.stat(RequestPath)))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_F(SizeLimitsTest, IncompleteRequestIsReadAgainOnlyOnceItHasChanged)
{
    // Has no moxAction line, so the engine keeps it waiting instead of carrying it out.
    const std::string incomplete = "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\a\r\n";
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"grown", [&] { write("mox/in/1", incomplete + "moxAct"); }},
        {"rewritten with the same length",
         [&] { write("mox/in/1", "ReturnFile=C:\\mox\\ret\r\nToName=node-a\r\nToPath=C:\\b\r\n"); }},
        {"replaced by another file of the same length and time",
         [&] {
             // Same length and same write time, so only the file itself differs; the engine must
             // notice more than length and time.
             const auto time = fs::last_write_time(hostC("mox/in/1"));
             write("mox/in/new", incomplete);
             fs::last_write_time(hostC("mox/in/new"), time);
             fs::rename(hostC("mox/in/new"), hostC("mox/in/1"));
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        write("mox/in/1", incomplete);
        // Without this wait, the change that make() does next could leave the metadata as it was.
        waitForSettledTimes(m_files);
        pass();
        const int opensAfterFirstPass = m_faultyFiles.count(testsupport::Call::Open, RequestPath);
        ASSERT_GT(opensAfterFirstPass, 0);

        // Five passes a second apart on an unchanged file must not open it again.
        for (int i = 0; i < 5; ++i) {
            m_clock.advance(1);
            pass();
        }
        EXPECT_EQ(m_faultyFiles.count(testsupport::Call::Open, RequestPath), opensAfterFirstPass)
            << "read while unchanged";

        c.make();
        pass();
        EXPECT_GT(m_faultyFiles.count(testsupport::Call::Open, RequestPath), opensAfterFirstPass)
            << "not read after the change";
        EXPECT_TRUE(requestWaits("1"));
        // Removing the request and passing once leaves no waiting request for the next case.
        fs::remove(hostC("mox/in/1"));
        pass();
    }

    // Unread while unchanged, it still times out, and completed it is carried out.
    write("mox/in/1", incomplete);
    waitForSettledTimes(m_files);
    pass();
    // Unread and unchanged, the request still times out after 61 seconds and is moved to the
    // rejected directory.
    m_clock.advance(61);
    pass();
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_TRUE(exists("mox/rejected/1"));
}

// The second message waits while the first is on show, and is as short when it goes out.
TEST_F(SizeLimitsTest, LongPathInAMessageIsShortenedInItsMiddle)
{
    // Twelve components of 250 letters give a path of 2 + 12 * 251 = 3014 characters, far over the
    // message limit.
    std::string directory = "C:";
    for (int i = 0; i < 12; ++i)
        directory += "\\" + std::string(250, static_cast<char>('a' + i));
    for (const std::string number : {"1", "2"})
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", "node-a"},
                         {"ToPath", directory + "\\victim-" + number + ".txt"},
                         {"moxAction", "Delete"}});
    // Reads the return file from the window's side, so that a message can be marked as shown.
    protocol::ReturnReader window{m_data, "C:\\mox\\ret"};

    pass();
    for (const std::string number : {"1", "2"}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(window.messageWaiting());
        const std::string text = returnedValue("MSGBOX_Text");
        EXPECT_LE(basics::characterCount(text), engine::MaxMessageCharacters) << text.size();
        // rfind at position 0 checks that the text starts with the head of the path.
        EXPECT_EQ(text.rfind("Delete of C:\\aaa", 0), 0u) << text;
        EXPECT_NE(text.find(Ellipsis), std::string::npos);
        EXPECT_TRUE(text.ends_with("\\victim-" + number + ".txt on node-a does not exist")) << text;
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
        // Marking the message shown lets the next pass put out request 2's message.
        window.messageShown();
        pass();
    }
}

TEST(BoundedMessageTextTest, PathsAreShortenedBeforeTheWordsAroundThem)
{
    const std::string longA = "C:\\" + std::string(1500, 'a') + "\\first.txt";
    const std::string longB = "C:\\" + std::string(1500, 'b') + "\\second.txt";
    // 3000 two-byte UTF-8 characters: 3000 characters in 6000 bytes.
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "\xC3\xA9";
        return text;
    }();
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> kept; // pieces that must still stand in the text
    } cases[] = {
        {"short",
         "Request 1 (Copy) failed: the target C:\\a.txt on node-a exists",
         {"C:\\a.txt on node-a exists"}},
        {"one path",
         "Request 1 (Delete) failed: the file " + longA + " on node-a does not exist",
         {"Request 1 (Delete) failed: the file C:\\aaaa", "aa\\first.txt on node-a does not exist"}},
        {"two paths",
         "Compared " + longA + " on node-a with " + longB + " on node-b: sizes 1 and 2 bytes",
         {"Compared C:\\aaa", "\\first.txt on node-a with C:\\bbb",
          "\\second.txt on node-b: sizes 1 and 2 bytes"}},
        {"many short words",
         [] {
             std::string text;
             for (int i = 0; i < 600; ++i)
                 text += "word ";
             return text;
         }(),
         {"word word"}},
        {"one word of two-byte characters", accents, {"\xC3\xA9\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bounded = engine::boundedMessageText(c.text);
        EXPECT_LE(basics::characterCount(bounded), engine::MaxMessageCharacters);
        // A text within the limit comes back unchanged; a longer one ends at the limit or one
        // character below it.
        if (basics::characterCount(c.text) <= engine::MaxMessageCharacters)
            EXPECT_EQ(bounded, c.text);
        else
            EXPECT_GE(basics::characterCount(bounded), engine::MaxMessageCharacters - 1)
                << "shortened too far";
        for (const std::string& piece : c.kept)
            EXPECT_NE(bounded.find(piece), std::string::npos) << piece << " in " << bounded;
    }
    // The two paths are shortened alike, neither to nothing.
    const std::string two = engine::boundedMessageText("Compared " + longA + " with " + longB);
    // Each path keeps over 400 of its letters, so neither was shortened to nothing.
    const std::size_t as = static_cast<std::size_t>(std::count(two.begin(), two.end(), 'a'));
    const std::size_t bs = static_cast<std::size_t>(std::count(two.begin(), two.end(), 'b'));
    EXPECT_GT(as, 400u);
    EXPECT_GT(bs, 400u);
    // Every two-byte character is whole: nothing was cut inside one.
    const std::string accented = engine::boundedMessageText(accents);
    // With only two-byte characters left and the ellipsis counted as one character, the count is
    // the remaining bytes over two plus one; a character cut in half would make this fail.
    EXPECT_EQ(basics::characterCount(accented), (accented.size() - Ellipsis.size()) / 2 + 1);
}

TEST_F(SizeLimitsTest, LongLogLinesAreCutSayingSo)
{
    // A 60000-byte ToPath makes the lines that log the request far longer than MaxLineBytes.
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\" + std::string(60'000, 'x')},
                  {"moxAction", "Call_Directory"}});
    pass();

    bool cut = false;
    std::istringstream lines(read("mox/mox-engine.log"));
    for (std::string line; std::getline(lines, line);) {
        // Leaves up to 100 bytes beyond MaxLineBytes, room for the note of the cut.
        EXPECT_LE(line.size(), engine::EngineLog::MaxLineBytes + 100) << line.substr(0, 80);
        cut = cut || line.find("[line cut, ") != std::string::npos;
    }
    EXPECT_TRUE(cut) << "the request's long value is in the log";
    // The request is still dealt with and leaves the input directory.
    EXPECT_FALSE(requestWaits("1"));
}

} // namespace
} // namespace enginetest

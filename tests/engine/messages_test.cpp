/*
 * Tests how failure messages reach the window. Each failing Delete in failingDelete, on a file
 * named by its request number, ends in a message box written to the return databank. A
 * protocol::ReturnReader over the same databank plays the window: messageWaiting asks whether a
 * message is up, and messageOnShow reads the text and then marks it shown. The tests check that
 * messages queue behind one on show, go out one per pass, and outlive an engine restart in order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/return_databank.h"

namespace enginetest {
namespace {

// The window's side of the message handshake, and failures that each end in a message box.
class MessagesTest : public EngineTest
{
  public:
    void failingDelete(const std::string& number)
    {
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", "node-a"},
                         {"ToPath", "C:\\none-" + number + ".txt"},
                         {"moxAction", "Delete"}});
    }
    bool messageWaiting() { return window.messageWaiting(); }
    // The text is read before messageShown, the same order the window follows.
    std::string messageOnShow()
    {
        const std::string text = returnedValue("MSGBOX_Text");
        window.messageShown();
        return text;
    }
    // Dropping m_engine simulates a restart; the waiting messages must outlive it.
    void restartEngine() { m_engine.reset(); }

    protocol::ReturnReader window{m_data, "C:\\mox\\ret"};
};

// Each failing delete names a file of its own; the message names the action and that file.
bool namesRequest(const std::string& text, const std::string& number)
{
    // rfind at position 0 is a prefix test, so the text must start with the action, the file and
    // "failed: ".
    return text.rfind("Delete of C:\\none-" + number + ".txt on node-a failed: ", 0) == 0;
}

TEST_F(MessagesTest, TwoFailuresInOnePassReachTheUserOneAfterTheOther)
{
    failingDelete("1");
    failingDelete("2");
    pass();
    EXPECT_FALSE(requestWaits("1"));
    EXPECT_FALSE(requestWaits("2"));
    ASSERT_TRUE(messageWaiting());
    EXPECT_TRUE(namesRequest(returnedValue("MSGBOX_Text"), "1")) << returnedValue("MSGBOX_Text");

    // With message 1 still flagged, a pass must leave it untouched.
    pass();
    EXPECT_TRUE(namesRequest(returnedValue("MSGBOX_Text"), "1")) << "not overwritten while on show";

    EXPECT_TRUE(namesRequest(messageOnShow(), "1"));
    pass(); // no new request: the waiting message goes out by itself
    ASSERT_TRUE(messageWaiting());
    EXPECT_TRUE(namesRequest(messageOnShow(), "2")) << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
    EXPECT_EQ(returnedValue("MSGBOX_Title"), "MOX engine");

    pass();
    EXPECT_FALSE(messageWaiting()) << "each message reaches the user once";
}

// The flag as the window may have left it: only what reads as "Yes" holds the next message back.
TEST_F(MessagesTest, NextMessageWaitsExactlyWhileTheFlagReadsYes)
{
    const struct
    {
        const char* flag;
        bool heldBack;
    } cases[] = {
        {"Yes", true}, {"yes", true}, {" YES ", true}, {"No", false}, {"", false}, {"Y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("MSGBOX=") + c.flag);
        write("mox/ret", std::string("MSGBOX_Text=earlier\r\nMSGBOX=") + c.flag + "\r\n");
        failingDelete("3");
        pass();
        EXPECT_NE(namesRequest(returnedValue("MSGBOX_Text"), "3"), c.heldBack)
            << returnedValue("MSGBOX_Text");
        if (c.heldBack) {
            EXPECT_EQ(returnedValue("MSGBOX_Text"), "earlier");
            window.messageShown();
            pass();
            EXPECT_TRUE(namesRequest(returnedValue("MSGBOX_Text"), "3")) << "written once the flag is No";
        }
    }
}

// Message 2 is still held back behind message 1, yet the listing is written in the same pass.
TEST_F(MessagesTest, ListingGoesOutWhileItsRequestsMessageWaits)
{
    writeHost(nodeA("d/a.txt"), "a");
    failingDelete("1");
    failingDelete("2");
    request("3", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\d"},
                  {"moxAction", "Call_Directory"}});
    pass();
    EXPECT_EQ(returnedValue("New"), "Yes");
    EXPECT_EQ(returnedValue("File1"), "a.txt");
    EXPECT_TRUE(namesRequest(returnedValue("MSGBOX_Text"), "1"));
}

TEST_F(MessagesTest, WaitingMessagesSurviveARestartInOrder)
{
    // Three failures are queued at once, and each restart lets exactly the next one out.
    for (const std::string number : {"1", "2", "3"})
        failingDelete(number);
    pass();
    EXPECT_TRUE(namesRequest(messageOnShow(), "1"));
    restartEngine();
    pass();
    EXPECT_TRUE(namesRequest(messageOnShow(), "2"));
    restartEngine();
    pass();
    EXPECT_TRUE(namesRequest(messageOnShow(), "3"));
    restartEngine();
    pass();
    EXPECT_FALSE(messageWaiting()) << "none is shown twice";
}

} // namespace
} // namespace enginetest

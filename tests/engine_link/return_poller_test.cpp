#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "engine_link/return_poller.h"
#include "engine_link/window_port.h"

namespace {

struct Message
{
    std::string text;
    std::int32_t style = 0;
    std::string title;

    friend bool operator==(const Message&, const Message&) = default;
};

// The window as the poll tick sees it; events records the order of what happened to it.
class FakeWindow : public engine_link::WindowPort
{
  public:
    std::string returnFilePath() const override { return returnFile; }
    void setCurrentRemoteDir(const std::string& directory) override { currentRemoteDir = directory; }
    int remoteFileCount() const override { return static_cast<int>(files.size()); }
    int remoteDirectoryCount() const override { return static_cast<int>(directories.size()); }
    void clearRemoteFiles() override { files.clear(), events.push_back("clear files"); }
    void clearRemoteDirectories() override { directories.clear(), events.push_back("clear directories"); }
    void appendRemoteFile(const std::string& name) override { files.push_back(name); }
    void appendRemoteDirectory(const std::string& name) override { directories.push_back(name); }
    int showMessage(const std::string& text, std::int32_t style, const std::string& title) override
    {
        messages.push_back({text, style, title});
        events.push_back("message");
        if (duringMessage)
            duringMessage();
        return 1;
    }
    void log(const std::string& line) override { logLines.push_back(line); }
    void processEvents() override
    {
        if (duringEvents)
            duringEvents();
    }

    std::string returnFile = "C:\\ret";
    std::string currentRemoteDir;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<Message> messages;
    std::vector<std::string> logLines;
    std::vector<std::string> events;
    std::function<void()> duringMessage;
    std::function<void()> duringEvents;
};

using Lines = std::vector<std::string>;

const Lines listingOfAAndB = {
    "Determined to refresh (3)",
    "3 - Got current remote directory path: C:\\data",
    "3 - About to clear the boxes",
    "3 - Current serial number:  1 ",
    "3 - Got entry: a",
    "Added as a file",
    "3 - Current serial number:  2 ",
    "3 - Got entry: b",
    "Added as a directory",
    "3 - Current serial number:  3 ",
    "3 - Got entry: ",
    "About to set <Old> entry to <Yes>",
    "",
};

class ReturnPollerTest : public DatabankFixture
{
  protected:
    // Plays the engine: the return databank as it writes it.
    void engineWrites(const std::string& bytes) { write("ret", bytes); }
    // A flag as another reader of the return databank sees it.
    std::string flag(const std::string& key)
    {
        databank::Data reader{services};
        return reader.Query("C:\\ret", key);
    }

    FakeWindow window;
    engine_link::ReturnPoller poller{data, window};
};

TEST_F(ReturnPollerTest, NewListingFillsBothListsAndIsMarkedShown)
{
    engineWrites(
        "CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=Yes\r\nOld=Yes\r\nNew=Yes\r\n");

    poller.tick();

    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_EQ(window.directories, Lines{"b"});
    EXPECT_EQ(window.currentRemoteDir, "C:\\data");
    EXPECT_EQ(window.logLines, listingOfAAndB);
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
}

TEST_F(ReturnPollerTest, ShownListingIsLeftAloneUntilTheEngineOrRefreshMarksItNew)
{
    engineWrites("CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=Yes\r\n");
    poller.tick();
    window.logLines.clear();

    poller.tick();
    EXPECT_TRUE(window.logLines.empty());
    EXPECT_EQ(window.currentRemoteDir, "C:\\data");

    poller.forceRefresh();
    poller.forceRefresh();
    EXPECT_EQ(flag("Old"), "No");
    EXPECT_EQ(flag("New"), "Yes");
    poller.tick();
    poller.tick();
    EXPECT_EQ(window.logLines, listingOfAAndB);
}

TEST_F(ReturnPollerTest, EntriesAfterAGapOrWithAnotherKindAreLeftOut)
{
    engineWrites(
        "CurrentDir=C:\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=YES\r\nFile3=c\r\nIsADir3=yes\r\n"
        "File4=d\r\nFile5=e\r\nIsADir5=Yes\r\nFile7=g\r\nIsADir7=No\r\n");

    poller.tick();

    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_EQ(window.directories, Lines{"e"});
    EXPECT_EQ(window.logLines[window.logLines.size() - 4], "3 - Current serial number:  6 ");
}

TEST_F(ReturnPollerTest, EmptyListingRefreshesAgainOnEveryTick)
{
    engineWrites("CurrentDir=C:\\empty\r\n");
    const Lines refresh = {"Determined to refresh (3)",
                           "3 - Got current remote directory path: C:\\empty",
                           "3 - About to clear the boxes",
                           "3 - Current serial number:  1 ",
                           "3 - Got entry: ",
                           "About to set <Old> entry to <Yes>",
                           ""};

    poller.tick();
    poller.tick();

    Lines twice = refresh;
    twice.insert(twice.end(), refresh.begin(), refresh.end());
    EXPECT_EQ(window.logLines, twice);
    EXPECT_EQ(flag("Old"), "Yes");
}

TEST_F(ReturnPollerTest, MissingReturnDatabankIsCreatedWithTheFlags)
{
    poller.tick();

    EXPECT_TRUE(window.files.empty());
    EXPECT_TRUE(window.directories.empty());
    EXPECT_EQ(window.currentRemoteDir, "");
    EXPECT_EQ(read("ret"), "Old=Yes\r\nNew=No\r\n");
}

TEST_F(ReturnPollerTest, EmptyReturnDatabankNameTouchesNoFile)
{
    window.returnFile = "";

    poller.tick();

    EXPECT_EQ(window.logLines.front(), "Determined to refresh (3)");
    EXPECT_FALSE(exists("ret"));
    EXPECT_NO_THROW(poller.forceRefresh());
}

TEST_F(ReturnPollerTest, WaitingMessageIsShownOnceBeforeTheRefresh)
{
    struct Case
    {
        const char* flag;
        bool shown;
    };
    const Case cases[] = {{"Yes", true}, {"yes", true}, {" YES ", true}, {"Y", false}, {"No", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        window = FakeWindow{};
        engineWrites(
            std::string("File1=a\r\nIsADir1=No\r\nNew=Yes\r\nMSGBOX_Text= Copied. \r\nMSGBOX_Type=64\r\n"
                        "MSGBOX_Title=MOX\r\nMSGBOX=") +
            c.flag + "\r\n");

        poller.tick();
        poller.tick();

        if (c.shown) {
            EXPECT_EQ(window.messages, (std::vector<Message>{{"Copied.", 64, "MOX"}}));
            EXPECT_EQ(window.events, (Lines{"message", "clear files", "clear directories"}));
            EXPECT_EQ(flag("MSGBOX"), "No");
        } else {
            EXPECT_TRUE(window.messages.empty());
        }
        EXPECT_EQ(window.files, Lines{"a"});
        EXPECT_EQ(flag("MSGBOX_Text"), "Copied.");
    }
}

TEST_F(ReturnPollerTest, StyleIsTheLeadingNumberOfTheType)
{
    struct Case
    {
        const char* type;
        std::int32_t style;
    };
    const Case cases[] = {
        {"20", 20},   {" 68 ", 68},       {"36 icons", 36},           {"abc", 0}, {"", 0}, {"64.5", 64},
        {"65.5", 66}, {"99999999999", 0}, {"2147483647", 2147483647}, {"-1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        window = FakeWindow{};
        engineWrites(std::string("File1=a\r\nIsADir1=No\r\nMSGBOX=Yes\r\nMSGBOX_Type=") + c.type + "\r\n");

        poller.tick();

        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].style, c.style);
    }
}

// A tick that the timer raises while an earlier one waits in its box or fills the lists does nothing.
TEST_F(ReturnPollerTest, TickDoesNotStartInsideAnEarlierTick)
{
    engineWrites("MSGBOX=Yes\r\nMSGBOX_Text=Hello\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=No\r\n");
    window.duringMessage = [this] { poller.tick(); };
    window.duringEvents = [this] { poller.tick(); };

    poller.tick();

    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.files, (Lines{"a", "b"}));
    EXPECT_EQ(window.events, (Lines{"message", "clear files", "clear directories"}));

    window.duringMessage = nullptr;
    engineWrites("MSGBOX=Yes\r\nMSGBOX_Text=Again\r\n");
    poller.tick();
    EXPECT_EQ(window.messages.back().text, "Again");
}

TEST_F(ReturnPollerTest, RefreshPressedWhileTheListsFillIsOverwrittenByTheRefreshsEnd)
{
    engineWrites("CurrentDir=C:\r\nFile1=a\r\nIsADir1=No\r\n");
    window.duringEvents = [this] { poller.forceRefresh(), window.duringEvents = nullptr; };

    poller.tick();
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
}

// Reads fail from the moment the first entry has been shown until the fault is mended.
TEST_F(ReturnPollerTest, ReadFailingDuringARefreshEndsItAndTheNextTickTriesAgain)
{
    engineWrites("CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=Yes\r\n");
    // Once the databank's stamp has settled its reads are answered from memory; the fault shows
    // only where every read reaches the file.
    data.setCachingOff(true);
    window.duringEvents = [this] { files.failReads = true; };

    poller.tick();

    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_TRUE(window.directories.empty());
    EXPECT_EQ(window.logLines.back(), "3 - Current serial number:  2 ");

    files.failReads = false;
    window.duringEvents = nullptr;
    EXPECT_NE(flag("Old"), "Yes");
    window.logLines.clear();
    poller.tick();
    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_EQ(window.directories, Lines{"b"});
    EXPECT_EQ(window.logLines, listingOfAAndB);
}

TEST_F(ReturnPollerTest, UnreadableReturnDatabankShowsNoMessageAndKeepsTheLists)
{
    engineWrites("MSGBOX=Yes\r\nCurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\n");
    window.files = {"old"};
    window.currentRemoteDir = "C:\\old";
    files.failReads = true;

    poller.tick();

    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.files, Lines{"old"});
    EXPECT_EQ(window.currentRemoteDir, "C:\\old");
    EXPECT_EQ(window.logLines, Lines{"Determined to refresh (3)"});
}

TEST_F(ReturnPollerTest, ForceRefreshFailureReachesTheCaller)
{
    window.returnFile = "C:\\Gone\\ret";

    EXPECT_THROW(poller.forceRefresh(), platform::Failure);
}

} // namespace

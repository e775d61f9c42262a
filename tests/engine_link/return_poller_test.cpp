#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "engine_link/return_poller.h"
#include "engine_link/window_port.h"
#include "protocol/return_databank.h"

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
    void appendRemoteFiles(const std::vector<engine_link::ListedEntry>& entries) override
    {
        std::vector<std::string> names;
        for (const engine_link::ListedEntry& entry : entries)
            names.push_back(entry.name);
        files.insert(files.end(), names.begin(), names.end());
        listedFiles.insert(listedFiles.end(), entries.begin(), entries.end());
        catchUps.push_back("files " + joined(names));
    }
    void remoteListsFilled() override { filledAfter.push_back(catchUps.size()); }
    void appendRemoteDirectories(const std::vector<std::string>& names) override
    {
        directories.insert(directories.end(), names.begin(), names.end());
        catchUps.push_back("directories " + joined(names));
    }
    int showMessage(const std::string& text, std::int32_t style, const std::string& title) override
    {
        messages.push_back({text, style, title});
        events.push_back("message");
        if (duringMessage)
            duringMessage();
        return 1;
    }
    void log(std::string_view line) override { logLines.emplace_back(line); }
    void tellFailure(const std::string& text) override { failuresTold.push_back(text); }
    void processEvents() override
    {
        entriesSinceEvents = 0;
        catchUps.push_back("events");
        if (duringEvents)
            duringEvents();
    }
    // Events fall due after every entriesPerBatch entries.
    bool eventsDue() override { return ++entriesSinceEvents >= entriesPerBatch; }

    static std::string joined(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ",") + name;
        return text;
    }

    std::string returnFile = "C:\\ret";
    std::string currentRemoteDir;
    std::vector<std::string> files;
    std::vector<engine_link::ListedEntry> listedFiles; // the files with their sizes and times
    std::vector<std::string> directories;
    std::vector<Message> messages;
    std::vector<std::string> logLines;
    std::vector<std::string> failuresTold;
    std::vector<std::string> events;
    std::function<void()> duringMessage;
    std::function<void()> duringEvents;
    int entriesPerBatch = 1;
    int entriesSinceEvents = 0;
    // What reached the lists, one entry per call, and each time the events were let in.
    std::vector<std::string> catchUps;
    // How many catch-ups there had been each time the lists heard they were whole.
    std::vector<std::size_t> filledAfter;
};

using Lines = std::vector<std::string>;

// A listing of count entries named stem1, stem2, ...; every third one is a directory.
protocol::ListingAnswer listingOf(const std::string& directory, const std::string& stem, int count)
{
    protocol::ListingAnswer listing{"node-a", directory, {}};
    for (int n = 1; n <= count; ++n)
        listing.entries.push_back({stem + std::to_string(n), n % 3 == 0, 10u * n, "11.12.2004 22:24:05"});
    return listing;
}

Lines namesOf(const protocol::ListingAnswer& listing, bool directories)
{
    Lines names;
    for (const protocol::ListedEntry& entry : listing.entries)
        if (entry.isDirectory == directories)
            names.push_back(entry.name);
    return names;
}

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
    // Plays the engine publishing a listing as it does: the whole databank replaced at once, under
    // the swap-file guard. Its waits run on a clock of its own that a pause moves on at once.
    void enginePublishes(const protocol::ListingAnswer& listing)
    {
        databank::Data engine{engineServices};
        protocol::ReturnWriter(engine, "C:\\ret").writeListing(listing);
    }
    // The window shows listing whole, and nothing else.
    void expectShown(const protocol::ListingAnswer& listing)
    {
        EXPECT_EQ(window.currentRemoteDir, listing.directory);
        EXPECT_EQ(window.files, namesOf(listing, false));
        EXPECT_EQ(window.directories, namesOf(listing, true));
    }
    // A flag as another reader of the return databank sees it.
    std::string flag(const std::string& key)
    {
        databank::Data reader{services};
        return reader.Query("C:\\ret", key);
    }

    // The reads and writes of the return databank since the trace was started, as "Query key=value"
    // and "Set key=value" (the value written, trimmed), in their order.
    Lines flagTrace() const
    {
        const std::string log = read("Prog/Database_IO.log");
        static const std::regex query(R"(C:\\ret serial \d* Query \[([^\]]*)\] ==>> \[([^\]]*)\])");
        static const std::regex set(R"(C:\\ret serial \d* Set \[([^\]]*)\], \[ *([^\] ]*) *\])");
        Lines done;
        std::size_t at = 0;
        for (std::size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = log.substr(at, end - at);
            std::smatch match;
            if (std::regex_search(line, match, query))
                done.push_back("Query " + match[1].str() + "=" + match[2].str());
            else if (std::regex_search(line, match, set))
                done.push_back("Set " + match[1].str() + "=" + match[2].str());
        }
        return done;
    }

    testsupport::FakeClock engineClock;
    platform::Services engineServices{m_drives, m_files, engineClock, environment, processes};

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

// Entries reach the lists a batch at a time, each batch in one call per list and followed by the
// window's events; the end of the listing shows what is left. The log still has every entry's lines.
TEST_F(ReturnPollerTest, EntriesReachTheListsInBatchesWithEventsBetween)
{
    struct Case
    {
        int entriesPerBatch;
        Lines catchUps;
    };
    const Case cases[] = {
        {1,
         {"files f1", "events", "files f2", "events", "directories d3", "events", "files f4", "events",
          "files f5", "events", "events"}},
        {2, {"files f1,f2", "events", "files f4", "directories d3", "events", "files f5", "events"}},
        {3, {"files f1,f2", "directories d3", "events", "files f4,f5", "events"}},
        {1000, {"files f1,f2,f4,f5", "directories d3", "events"}},
    };
    engineWrites("CurrentDir=C:\\b\r\nFile1=f1\r\nIsADir1=No\r\nFile2=f2\r\nIsADir2=No\r\nFile3=d3\r\n"
                 "IsADir3=Yes\r\nFile4=f4\r\nIsADir4=No\r\nFile5=f5\r\nIsADir5=No\r\nNew=Yes\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entriesPerBatch);
        window = FakeWindow{};
        window.entriesPerBatch = c.entriesPerBatch;
        poller.forceRefresh();

        poller.tick();

        EXPECT_EQ(window.catchUps, c.catchUps);
        EXPECT_EQ(window.files, (Lines{"f1", "f2", "f4", "f5"}));
        EXPECT_EQ(window.directories, Lines{"d3"});
        EXPECT_EQ(window.logLines.size(), 3u + 5 * 3 + 2 + 2);
        EXPECT_EQ(window.logLines[3 + 3 * 3 + 1], "3 - Got entry: f4");
        EXPECT_EQ(flag("Old"), "Yes");
    }
}

// Each file brings the size and time the listing gives it; a value not in its form brings none,
// and the entry stays.
TEST_F(ReturnPollerTest, FilesBringTheirSizesAndTimesInTheirForms)
{
    window.entriesPerBatch = 1000;
    engineWrites("CurrentDir=C:\r\n"
                 "File1=a\r\nIsADir1=No\r\nByteSize1=1234\r\nDateTimeStamp1=31.01.2024 09:08:07\r\n"
                 "File2=b\r\nIsADir2=No\r\nByteSize2=12x\r\nDateTimeStamp2=31.13.2024 09:08:07\r\n"
                 "File3=c\r\nIsADir3=No\r\nByteSize3=-1\r\nDateTimeStamp3=2024-01-31 09:08:07\r\n"
                 "File4=d\r\nIsADir4=No\r\n"
                 "File5=big\r\nIsADir5=No\r\nByteSize5=18446744073709551615\r\n"
                 "DateTimeStamp5=29.02.2024 23:59:59\r\n");

    poller.tick();

    using engine_link::ListedEntry;
    EXPECT_EQ(window.listedFiles,
              (std::vector<ListedEntry>{
                  {"a", 1234, basics::DateTime{2024, 1, 31, 9, 8, 7}},
                  {"b", std::nullopt, std::nullopt},
                  {"c", std::nullopt, std::nullopt},
                  {"d", std::nullopt, std::nullopt},
                  {"big", 18446744073709551615u, basics::DateTime{2024, 2, 29, 23, 59, 59}},
              }));
    // The lists hear that they are whole once the last entry is in, before the flags are set.
    EXPECT_EQ(window.catchUps, (Lines{"files a,b,c,d,big", "events"}));
    EXPECT_EQ(window.filledAfter, std::vector<std::size_t>{2});
}

// The end of a listing with a kind of its own is added as the entry it claims to be, as it always was.
TEST_F(ReturnPollerTest, ClosingEmptyNameWithAKindIsAddedBeforeTheFillEnds)
{
    window.entriesPerBatch = 1000;
    engineWrites("CurrentDir=C:\r\nFile1=a\r\nIsADir1=No\r\nFile2=\r\nIsADir2=No\r\n");

    poller.tick();

    EXPECT_EQ(window.files, (Lines{"a", ""}));
    EXPECT_EQ(window.catchUps, (Lines{"files a,", "events"}));
    EXPECT_EQ(window.logLines[window.logLines.size() - 3], "Added as a file");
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

// Reads fail from the moment the first entry has been shown until the fault is mended. The lists
// fill from the listing read already; the closing flags cannot be written, which is said, so the
// next tick shows the listing again.
TEST_F(ReturnPollerTest, ReadFailingDuringARefreshLeavesTheListingDue)
{
    engineWrites("CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=Yes\r\nNew=Yes\r\n");
    window.duringEvents = [this] { failReads(true); };

    poller.tick();

    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_EQ(window.directories, Lines{"b"});
    Lines withFailures = listingOfAAndB;
    withFailures.insert(withFailures.end() - 1,
                        {"The flag Old could not be set in C:\\ret: injected read failure: C:\\ret",
                         "The flag New could not be set in C:\\ret: injected read failure: C:\\ret"});
    EXPECT_EQ(window.logLines, withFailures);

    failReads(false);
    window.duringEvents = nullptr;
    EXPECT_NE(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "Yes");
    window.logLines.clear();
    poller.tick();
    EXPECT_EQ(window.files, Lines{"a"});
    EXPECT_EQ(window.directories, Lines{"b"});
    EXPECT_EQ(window.logLines, listingOfAAndB);
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
}

TEST_F(ReturnPollerTest, UnreadableReturnDatabankShowsNoMessageAndKeepsTheLists)
{
    engineWrites("MSGBOX=Yes\r\nCurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\n");
    window.files = {"old"};
    window.currentRemoteDir = "C:\\old";
    failReads(true);

    poller.tick();

    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.files, Lines{"old"});
    EXPECT_EQ(window.currentRemoteDir, "C:\\old");
    // The flag that asks for the refresh cannot be set either, and the log says so.
    ASSERT_EQ(window.logLines.size(), 2u);
    EXPECT_TRUE(window.logLines[0].starts_with("The flag Old could not be set in C:\\ret: "))
        << window.logLines[0];
    EXPECT_EQ(window.logLines[1], "Determined to refresh (3)");
}

// The closing flags cannot be written: the listing is shown all the same, and the failure is said in
// the log and to the window once, not at every tick, until a flag can be set again.
TEST_F(ReturnPollerTest, AFlagThatCannotBeSetIsSaidOnce)
{
    engineWrites("CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nNew=Yes\r\n");
    files.before(testsupport::Call::Open, [](const testsupport::CallSeen& call) {
        if (call.mode != platform::OpenMode::Read && call.path.find("ret") != std::string::npos)
            throw platform::Failure(platform::FailureKind::AccessDenied,
                                    "injected write failure: " + std::string(call.path));
    });
    const std::string said = "The flag Old could not be set in C:\\ret: ";

    poller.tick();
    poller.tick();

    EXPECT_EQ(window.files, Lines{"a"});
    ASSERT_EQ(window.failuresTold.size(), 1u);
    EXPECT_TRUE(window.failuresTold[0].starts_with(said)) << window.failuresTold[0];
    const auto logged = std::count_if(window.logLines.begin(), window.logLines.end(),
                                      [&](const std::string& line) { return line.starts_with(said); });
    EXPECT_EQ(logged, 1);

    files.clear(testsupport::Call::Open);
    poller.tick();
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
    EXPECT_EQ(window.failuresTold.size(), 1u);
}

TEST_F(ReturnPollerTest, ForceRefreshFailureReachesTheCaller)
{
    window.returnFile = "C:\\Gone\\ret";

    EXPECT_THROW(poller.forceRefresh(), platform::Failure);
}

// The engine answers a newer request while the lists fill (at pass k of the fill; the last pass is
// the one that finds the listing's end): the lists show the older listing whole, never a mix, and
// its closing flags do not hide the newer one, which the next tick shows.
TEST_F(ReturnPollerTest, ListingReplacedWhileTheListsFillIsShownWholeByTheNextTick)
{
    const protocol::ListingAnswer parent = listingOf("C:\\big2", "parent-", 6);
    const protocol::ListingAnswer sub = listingOf("C:\\big2\\sub", "sub-", 4);
    for (int k : {1, 3, 6, 7}) {
        SCOPED_TRACE(k);
        window = FakeWindow{};
        enginePublishes(parent);
        int pass = 0;
        window.duringEvents = [&] {
            if (++pass == k)
                enginePublishes(sub);
        };

        poller.tick();

        expectShown(parent);
        EXPECT_EQ(flag("New"), "Yes");
        EXPECT_NE(flag("Old"), "Yes");

        window.duringEvents = nullptr;
        poller.tick();

        expectShown(sub);
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
    }
}

// Lines added in place to the very file the listing was read from while the lists fill: the file
// still held open no longer vouches for its listing, which the closing then compares. A listing
// that grew stays new, to be shown whole by the next tick; a message box leaves it the one shown.
TEST_F(ReturnPollerTest, LinesAddedInPlaceWhileTheListsFillAreLookedAtBeforeTheClosingFlags)
{
    struct Case
    {
        const char* what;
        std::string added;
        bool closed;
    };
    const Case cases[] = {
        {"a listing line", "File7=late\r\nIsADir7=No\r\n", false},
        {"a message box", "MSGBOX_Text=Hi\r\nMSGBOX=Yes\r\n", true},
    };
    const protocol::ListingAnswer listing = listingOf("C:\\grown", "g", 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = FakeWindow{};
        enginePublishes(listing);
        window.duringEvents = [&] {
            std::ofstream(hostC("ret"), std::ios::binary | std::ios::app) << c.added;
            window.duringEvents = nullptr;
        };

        poller.tick();

        expectShown(listing);
        EXPECT_EQ(flag("New"), c.closed ? "No" : "Yes");
        EXPECT_EQ(flag("Old") == "Yes", c.closed);
    }
}

// Whatever moment of the refresh's closing the engine publishes at, its listing is not hidden: either
// it waits for the guard in vain (the closing flags then describe the listing on show) or the next
// tick shows it. The engine tries once, before the closing's opening of a file numbered at.
TEST_F(ReturnPollerTest, ListingPublishedWhileTheClosingFlagsAreWrittenIsNotHidden)
{
    const protocol::ListingAnswer first = listingOf("C:\\a", "a-", 2);
    const protocol::ListingAnswer answer = listingOf("C:\\answer", "e", 4);
    for (int at = 1; at <= 8; ++at) {
        SCOPED_TRACE(at);
        window = FakeWindow{};
        enginePublishes(first);
        int openings = 0;
        bool published = false;
        files.before(testsupport::Call::Open, [&](const testsupport::CallSeen&) {
            if (window.logLines.empty() || window.logLines.back() != "About to set <Old> entry to <Yes>" ||
                ++openings != at)
                return;
            try {
                enginePublishes(answer);
                published = true;
            } catch (const platform::Failure& failure) {
                EXPECT_EQ(failure.kind(), platform::FailureKind::Busy) << failure.what();
            }
        });

        poller.tick();

        files.clear(testsupport::Call::Open);
        EXPECT_EQ(window.files, namesOf(first, false));
        poller.tick();
        expectShown(published ? answer : first);
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
    }
}

// The tick reads and writes the flags in the order of its steps, each read giving what the file held
// at its turn, whichever of them are read in one go.
TEST_F(ReturnPollerTest, TheTickReadsAndWritesTheFlagsInTheOrderOfItsSteps)
{
    const std::string listing = "CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\n";
    const std::string message = "MSGBOX_Text=Hi\r\nMSGBOX_Type=64\r\nMSGBOX_Title=MOX\r\n";
    struct Case
    {
        const char* what;
        std::string flags;
        bool listsEmpty;
        bool listsClearedDuringTheMessage;
        Lines trace;
    };
    const Lines closing = {"Set Old=Yes", "Set New=No"};
    const Lines messageShown = {"Query MSGBOX=Yes", "Query MSGBOX_Text=Hi", "Query MSGBOX_Type=64",
                                "Query MSGBOX_Title=MOX", "Set MSGBOX=No"};
    const auto joined = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"listing shown",
         "MSGBOX=No\r\nOld=Yes\r\nNew=No\r\n",
         false,
         false,
         {"Query MSGBOX=No", "Query New=No", "Query Old=Yes"}},
        {"new listing", "MSGBOX=No\r\nOld=Yes\r\nNew=Yes\r\n", false, false,
         joined({"Query MSGBOX=No", "Query New=Yes", "Set Old=No", "Query Old=No"}, closing)},
        {"asked for again", "MSGBOX=No\r\nOld=No \r\nNew=No\r\n", false, false,
         joined({"Query MSGBOX=No", "Query New=No", "Query Old=No"}, closing)},
        {"empty lists", "MSGBOX=No\r\nOld=Yes\r\nNew=No\r\n", true, false,
         joined({"Query MSGBOX=No", "Set Old=No", "Query New=No", "Query Old=No"}, closing)},
        {"message, then the listing shown", "MSGBOX=Yes\r\nOld=Yes\r\nNew=No\r\n", false, false,
         joined(messageShown, {"Query New=No", "Query Old=Yes"})},
        {"message, then new listing", "MSGBOX=Yes\r\nOld=Yes\r\nNew=Yes\r\n", false, false,
         joined(joined(messageShown, {"Query New=Yes", "Set Old=No", "Query Old=No"}), closing)},
        {"message that empties the lists", "MSGBOX=Yes\r\nOld=Yes\r\nNew=No\r\n", false, true,
         joined(joined(messageShown, {"Set Old=No", "Query New=No", "Query Old=No"}), closing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = FakeWindow{};
        if (!c.listsEmpty)
            window.files = {"on show"};
        if (c.listsClearedDuringTheMessage)
            window.duringMessage = [&] { window.files.clear(); };
        engineWrites(listing + message + c.flags);
        data.StartTrace(false);

        poller.tick();

        EXPECT_EQ(flagTrace(), c.trace);
    }
}

// The engine publishes a listing right before the tick looks at the databank's metadata for the
// flag numbered look: what the tick read of the file before cannot stand for the new file. The
// files' times count as unsettled, as they are moments after a write, so that nothing is cached.
TEST_F(ReturnPollerTest, AListingPublishedBetweenTheFlagReadsIsNotHidden)
{
    files.settleTimesAs(false);
    const protocol::ListingAnswer first = listingOf("C:\\a", "a-", 2);
    const protocol::ListingAnswer answer = listingOf("C:\\answer", "e", 4);
    for (int look = 1; look <= 3; ++look) {
        SCOPED_TRACE(look);
        window = FakeWindow{};
        enginePublishes(first);
        poller.tick();
        expectShown(first);
        int looks = 0;
        files.before(testsupport::Call::OrdinaryFileStat, [&](const testsupport::CallSeen& call) {
            if (call.path == "C:\\ret" && ++looks == look)
                enginePublishes(answer);
        });

        poller.tick();

        files.clear(testsupport::Call::OrdinaryFileStat);
        // "Old" read after the engine's "New" = "Yes" still says the listing before it is on show,
        // as it does when each flag is read on its own; the next tick shows it.
        if (look == 3)
            poller.tick();
        expectShown(answer);
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
    }
}

TEST_F(ReturnPollerTest, ListingsOfAnyLengthAreShownWhole)
{
    for (int count : {32767, 32768, 100000}) {
        SCOPED_TRACE(count);
        window = FakeWindow{};
        const protocol::ListingAnswer many = listingOf("C:\\many", "f", count);
        enginePublishes(many);

        poller.tick();

        expectShown(many);
        ASSERT_GE(window.logLines.size(), 7u);
        const Lines end(window.logLines.end() - 7, window.logLines.end());
        const std::string last = std::to_string(count);
        EXPECT_EQ(end, (Lines{"3 - Current serial number:  " + last + " ", "3 - Got entry: f" + last,
                              count % 3 == 0 ? "Added as a directory" : "Added as a file",
                              "3 - Current serial number:  " + std::to_string(count + 1) + " ",
                              "3 - Got entry: ", "About to set <Old> entry to <Yes>", ""}));
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
    }
}

// A tick that shows a new listing right after the engine wrote it (times unsettled, nothing cached)
// reads the return databank's listing in full once: every flag it decides on stands before the
// entries as the engine writes them, so its reading of the flags and the inscriptions of "Old" and
// "New" stop there, and the file the refresh read, held open, vouches at the close that the databank
// still holds the listing. A databank with "New" last (as another writer may leave it) is read
// through for that flag as well, and again by its inscription.
TEST_F(ReturnPollerTest, ANewListingIsReadOnceForItsFlagsAndItsEntries)
{
    const std::string entries = "File1=a\r\nIsADir1=No\r\nFile2=b\r\nIsADir2=Yes\r\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        int fullReadings;
    };
    const Case cases[] = {
        {"as the engine writes it", "Old=Yes\r\nMSGBOX=No\r\nCurrentNode=n\r\nCurrentDir=C:\\data\r\nNew=Yes\r\n" + entries, 1},
        {"New last", "Old=Yes\r\nMSGBOX=No\r\nCurrentNode=n\r\nCurrentDir=C:\\data\r\n" + entries + "New=Yes\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.settleTimesAs(false);
        window = FakeWindow{};
        window.files = {"on show"};
        engineWrites(c.bytes);
        // The last entry line belongs to the listing alone: only a reading that goes through it
        // gets there.
        const int lastEntryLine = c.fullReadings == 1 ? 9 : 8;
        int readings = 0;
        files.before(testsupport::Call::ReadLine, [&](const testsupport::CallSeen& call) {
            if (call.path == "C:\\ret" && call.mode == platform::OpenMode::Read && call.nthOnFile == lastEntryLine)
                ++readings;
        });

        poller.tick();
        const int readingsOfTheTick = readings;

        EXPECT_EQ(window.files, Lines{"a"});
        EXPECT_EQ(window.directories, Lines{"b"});
        EXPECT_EQ(flag("Old"), "Yes");
        EXPECT_EQ(flag("New"), "No");
        EXPECT_EQ(readingsOfTheTick, c.fullReadings);
    }
}

// The first entries of a long listing reach the lists while the rest of it is still unread, and the
// progress says how many are in until the file's end tells how many there are.
TEST_F(ReturnPollerTest, TheFirstEntriesAreShownBeforeTheListingIsReadWhole)
{
    window.entriesPerBatch = 100;
    const protocol::ListingAnswer many = listingOf("C:\\many", "f", 20000);
    enginePublishes(many);
    // How far the reading opened last has gone.
    int furthestLine = 0;
    files.before(testsupport::Call::Open, [&](const testsupport::CallSeen& call) {
        if (call.path == "C:\\ret" && call.mode == platform::OpenMode::Read)
            furthestLine = 0;
    });
    files.before(testsupport::Call::ReadLine, [&](const testsupport::CallSeen& call) {
        if (call.path == "C:\\ret" && call.mode == platform::OpenMode::Read)
            furthestLine = std::max(furthestLine, call.nthOnFile);
    });
    std::optional<int> linesReadAtFirstEvents;
    std::size_t entriesAtFirstEvents = 0;
    window.duringEvents = [&] {
        if (linesReadAtFirstEvents)
            return;
        linesReadAtFirstEvents = furthestLine;
        entriesAtFirstEvents = window.files.size() + window.directories.size();
    };

    poller.tick();

    expectShown(many);
    ASSERT_TRUE(linesReadAtFirstEvents);
    EXPECT_GT(entriesAtFirstEvents, 0u);
    EXPECT_LT(*linesReadAtFirstEvents, 4 * 20000 / 10) << "a tenth of the listing at most was read";
    EXPECT_EQ(flag("Old"), "Yes");
    EXPECT_EQ(flag("New"), "No");
}

} // namespace

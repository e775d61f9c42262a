/*
 * Tests the Compare button when no two folders are on show: each case sets up a local file and a
 * remote listing entry, then checks the single message box and that no request is sent. The box is
 * answered through m_dialogs before the click, because the click shows the box and waits for that
 * answer. CompareRequestTest then answers the same question with No and Yes to show that only Yes
 * writes a request.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/listing_fixture.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/display_text.h"

namespace {

using basics::DateTime;
using testsupport::ShownBox;

// The cases pair this moment with sameStamp, and they expect the two to compare as just as old.
const DateTime feb1 = {2024, 2, 1, 10, 0, 0, 0};

// One row of the parameterised table: how the local file and the remote entry are set up, and the
// verdict lines the box must show.
struct CompareCase
{
    const char* name;
    std::string localPath;   // LFilename's text
    long long localSize;     // bytes of C:\work\local.txt; -1 for no such file
    DateTime localModified;  // of C:\work\local.txt
    std::string remoteSize;  // "ByteSize" of the remote entry; empty for none
    std::string remoteStamp; // "DateTimeStamp" of the remote entry; empty for none
    bool clicked;            // the remote entry was clicked (it is the tag)
    std::string verdicts;    // the message before "Details?"
};

// Lets gtest name a failing case by its name instead of printing the struct's bytes.
void PrintTo(const CompareCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompareTest : public windowtest::ListingTest, public ::testing::WithParamInterface<CompareCase>
{
};

TEST_P(CompareTest, VerdictsComeFromTheLocalFileAndTheRemoteEntryClickedLast)
{
    const CompareCase& c = GetParam();
    // A negative size leaves the file unwritten, so the cast below only ever sees sizes of zero or
    // more; resize_file pads the empty file to that many bytes.
    if (c.localSize >= 0) {
        write("work/local.txt", "");
        std::filesystem::resize_file(hostC("work/local.txt"), static_cast<std::uintmax_t>(c.localSize));
        testsupport::setModified(hostC("work/local.txt"), c.localModified);
    }
    // Made in every case so that the LocalDirectory case can name an existing folder.
    std::filesystem::create_directories(hostC("work/folder"));
    start();
    showListing("C:\\data",
                {{"other.txt", "1", "01.01.2000 00:00:00"}, {"remote.txt", c.remoteSize, c.remoteStamp}});
    // Without a click the remote entry is only listed, which the NoRemoteFileClicked case expects
    // to give "No data to compare!".
    if (c.clicked)
        clickRemoteFile("remote.txt");
    type("LFilename", c.localPath);
    // Answering No to the "Details?" question is why no request is expected below.
    m_dialogs.setNextAnswer(window::button::No);

    click("Compare");

    // The expected box is the case's verdict lines followed by the question, with the same number
    // and title in every case.
    const ShownBox result{c.verdicts + "\r\nDetails?", 68, "Compare local and remote file"};
    EXPECT_EQ(m_dialogs.shown(), std::vector<ShownBox>{result});
    EXPECT_EQ(takeRequests(), std::vector<std::string>{});
}

const std::string local = "C:\\work\\local.txt";
const std::string noData = "No data to compare!";
const std::string sameStamp = "01.02.2024 10:00:00";

// Gives each instantiated test the case's name as its suffix; every name in the table uses only
// letters and digits, as gtest's test names need.
std::string caseName(const ::testing::TestParamInfo<CompareCase>& param)
{
    return param.param.name;
}

// The cases expect these rules: a size verdict only when both sizes are known, above zero and
// within 32 bits (0 bytes, no remote size, and 4294967296 or 3 GiB on either side drop it), a
// remote size read from its leading number ("1024 bytes" against 2000 gives bigger), and an age
// verdict only when the stamp reads as a real date in dotted, ISO or regional form ("yesterday"
// and 31 February drop it). A missing file, a pattern or a folder as the local name gives "No data
// to compare!".
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    ::testing::Values(
        CompareCase{"NoRemoteFileClicked", local, 5, feb1, "5", sameStamp, false, noData},
        CompareCase{"LocalFileMissing", local, -1, feb1, "5", sameStamp, true, noData},
        CompareCase{"LocalPattern", "C:\\work\\*.txt", 5, feb1, "5", sameStamp, true, noData},
        CompareCase{"LocalDirectory", "C:\\work\\folder", 5, feb1, "5", sameStamp, true, noData},
        CompareCase{"LocalFileEmpty", local, 0, feb1, "5", sameStamp, true, "Local file is just as old.\r\n"},
        CompareCase{"RemoteWithoutSize", local, 5, feb1, "", sameStamp, true,
                    "Local file is just as old.\r\n"},
        CompareCase{"RemoteWithoutStamp", local, 5, feb1, "9", "", true, "Local file is smaller.\r\n"},
        CompareCase{"JustAsBigAndNewer", local, 5, feb1, "5", "31.01.2024 09:00:00", true,
                    "Local file is just as big.\r\nLocal file is newer.\r\n"},
        // By time, not by the text of the stamps.
        CompareCase{"NewerByTimeNotByText",
                    local,
                    5,
                    {2024, 3, 5, 8, 0, 0, 0},
                    "10",
                    "10.01.2024 08:00:00",
                    true,
                    "Local file is smaller.\r\nLocal file is newer.\r\n"},
        CompareCase{"BiggerAndJustAsOld", local, 7, feb1, "5", sameStamp, true,
                    "Local file is bigger.\r\nLocal file is just as old.\r\n"},
        CompareCase{"OlderByOneSecondInIsoForm", local, 5, feb1, "5", "2024-02-01 10:00:01", true,
                    "Local file is just as big.\r\nLocal file is older.\r\n"},
        CompareCase{"RegionalStamp", local, 5, feb1, "5", window::regionalDateTime(feb1), true,
                    "Local file is just as big.\r\nLocal file is just as old.\r\n"},
        // A stamp that no form reads cannot be ordered in time.
        CompareCase{"StampNotADate", local, 5, feb1, "5", "yesterday", true,
                    "Local file is just as big.\r\n"},
        CompareCase{"StampNoDay", local, 5, feb1, "5", "31.02.2024 10:00:00", true,
                    "Local file is just as big.\r\n"},
        CompareCase{"RemoteSizeBeyond32Bits", local, 5, feb1, "4294967296", sameStamp, true,
                    "Local file is just as old.\r\n"},
        CompareCase{"RemoteSizeLeadingNumber", local, 2000, feb1, "1024 bytes", sameStamp, true,
                    "Local file is bigger.\r\nLocal file is just as old.\r\n"},
        CompareCase{"LocalSizeBeyond32Bits", local, 3LL << 30, feb1, "5", sameStamp, true,
                    "Local file is just as old.\r\n"}),
    caseName);

class CompareRequestTest : public windowtest::ListingTest
{
};

// nothing.txt is never written, so the request shows that the typed path goes out whether or not
// the file exists.
TEST_F(CompareRequestTest, SendsItsRequestOnlyOnYes)
{
    start();
    showListing("C:\\data", {{"remote.txt", "5", "01.02.2024 10:00:00"}});
    clickRemoteFile("remote.txt");
    type("LFilename", "C:\\work\\nothing.txt");
    // The request is key=value lines ending in CRLF: the return databank, this desk's name and the
    // typed local path, then the node and the listing folder joined with the clicked name.
    const std::string compare =
        "ReturnFile=C:\\MOX\\Return\r\nFromName=Desk One\r\nFromPath=C:\\work\\nothing.txt\r\n"
        "ToName=node-a\r\nToPath=C:\\data\\remote.txt\r\nmoxAction=Compare\r\n";

    // The first click, answered No, must leave the request queue empty; only the second click,
    // answered Yes, adds the one request.
    m_dialogs.setNextAnswer(window::button::No);
    click("Compare");
    EXPECT_EQ(takeRequests(), std::vector<std::string>{});

    m_dialogs.setNextAnswer(window::button::Yes);
    click("Compare");
    EXPECT_EQ(takeRequests(), std::vector<std::string>{compare});
}

// With an empty listing and nothing typed, the box still reports no data, but Yes still sends a
// request, naming C:\Dummy.txt on both sides.
TEST_F(CompareRequestTest, WithNothingPickedSendsWhatTheTextBoxesHold)
{
    start();
    showListing("C:\\data", {});
    m_dialogs.setNextAnswer(window::button::Yes);

    click("Compare");

    EXPECT_EQ(m_dialogs.shown().front().text, "No data to compare!\r\nDetails?");
    EXPECT_EQ(takeRequests(),
              std::vector<std::string>{
                  "ReturnFile=C:\\MOX\\Return\r\nFromName=Desk One\r\nFromPath=C:\\Dummy.txt\r\n"
                  "ToName=node-a\r\nToPath=C:\\Dummy.txt\r\nmoxAction=Compare\r\n"});
}

} // namespace

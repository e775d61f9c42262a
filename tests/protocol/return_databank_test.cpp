#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protocol/listing_reading.h"
#include "protocol/return_databank.h"
#include "tests/engine_link/databank_fixture.h"
#include "tests/support/fault_file_system.h"

namespace {

class ReturnDatabankTest : public DatabankFixture
{
  protected:
    protocol::ReturnWriter engine{data, "C:\\ret"};
    protocol::ReturnReader window{data, "C:\\ret"};
};

// What the engine writes is what the window reads.
TEST_F(ReturnDatabankTest, ListingReadsBackByName)
{
    engine.writeListing({"node-a",
                         "C:\\data",
                         {{"logs", true, 0, "01.02.2024 03:04:05"},
                          {"a.txt", false, 1234, "30.06.2024 23:59:59"},
                          {"b.txt", false, 0, "31.12.1999 00:00:00"}}});

    EXPECT_TRUE(window.listingNew());
    EXPECT_EQ(engine.shownNode(), "node-a");
    EXPECT_EQ(engine.shownDirectory(), "C:\\data");
    const protocol::ListingVersion shown = window.listing();
    EXPECT_EQ(shown.serialOf("a.txt"), 2);
    EXPECT_EQ(shown.value("ByteSize2"), "1234");
    EXPECT_EQ(shown.value("DateTimeStamp2"), "30.06.2024 23:59:59");
    EXPECT_EQ(shown.serialOf("c.txt"), 0);
    EXPECT_EQ(read("ret"),
              "MSGBOX=No\r\nCurrentNode=node-a\r\nCurrentDir=C:\\data\r\nNew=Yes\r\n"
              "File1=logs\r\nIsADir1=Yes\r\nByteSize1=0\r\nDateTimeStamp1=01.02.2024 03:04:05\r\n"
              "File2=a.txt\r\nIsADir2=No\r\nByteSize2=1234\r\nDateTimeStamp2=30.06.2024 23:59:59\r\n"
              "File3=b.txt\r\nIsADir3=No\r\nByteSize3=0\r\nDateTimeStamp3=31.12.1999 00:00:00\r\n");
}

// Properties and Compare find a file's serial in the listing on show as the databank's own search
// finds it in the file: the last matching entry, keys holding "File" anywhere, any letter case.
TEST_F(ReturnDatabankTest, SerialInAListingVersionIsTheOneTheDatabankSearchFinds)
{
    const std::string lines = "File1=a.txt\r\nFile2=  A.TXT  \r\nProfileName=b.txt\r\nFILE07=c.txt\r\n"
                              "Files=d.txt\r\nFile3x=e.txt\r\nfile4 = f.txt\r\nFile5=\r\nno line\r\n"
                              "File6=g.txt=h\r\nByteSize8=i.txt\r\nFile99999999999=j.txt\r\n";
    write("ret", lines);
    const protocol::ListingVersion version = window.listing();
    for (const char* name :
         {"a.txt", " a.Txt ", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "", "g.txt=h", "i.txt", "z.txt"}) {
        EXPECT_EQ(version.serialOf(name), data.SerialOf("C:\\ret", "File", name)) << name;
    }
    EXPECT_EQ(version.serialOf("a.txt"), 2);
    EXPECT_EQ(version.serialOf("c.txt"), 7);
    EXPECT_THROW(data.SerialOf("C:\\ret", "File", "j.txt"), platform::Failure);
    EXPECT_THROW(version.serialOf("j.txt"), platform::Failure);
}

TEST_F(ReturnDatabankTest, MessageBoxReadsBackOnOneLineUntilShown)
{
    engine.writeMessageBox("Request 7 failed:\r\nno such\nfile", 16, "MOX\rengine");

    ASSERT_TRUE(window.messageWaiting());
    EXPECT_EQ(window.messageText(), "Request 7 failed:  no such file");
    EXPECT_EQ(window.messageStyle(), 16);
    EXPECT_EQ(window.messageTitle(), "MOX engine");
    window.messageShown();
    EXPECT_FALSE(window.messageWaiting());
}

// A new listing replaces exactly the lines of the one before; the flags and the message stay.
TEST(ListingLineTest, OnlyTheListingsKeysAndBlankLinesBelongToIt)
{
    const std::pair<const char*, bool> cases[] = {
        {"CurrentDir=C:\\a", true},
        {"currentnode=node-a", true},
        {" NEW =Yes", true},
        {"File12=a.txt", true},
        {"isadir3=No", true},
        {"ByteSize1=0", true},
        {"DateTimeStamp9=x", true},
        {"", true},
        {"   ", true},
        {"File=a.txt", false},
        {"File1a=a.txt", false},
        {"Files=a", false},
        {"Old=Yes", false},
        {"MSGBOX=Yes", false},
        {"MSGBOX_Text=File1", false},
        {"File1 a.txt", false},
        {"Remark=File1", false},
    };
    for (const auto& [line, listing] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(protocol::ReturnWriter::isListingLine(line), listing);
    }
}

TEST_F(ReturnDatabankTest, FlagsReadAsYesRegardlessOfCaseAndBlanks)
{
    write("ret", "New= yes \r\nOld=No\r\n");

    EXPECT_TRUE(window.listingNew());
    EXPECT_FALSE(window.listingShown());
    window.setListingShown(true);
    window.setListingNew(false);
    EXPECT_FALSE(window.listingNew());
    EXPECT_TRUE(window.listingShown());
    EXPECT_EQ(data.Query("C:\\ret", "Old"), "Yes");
}

// A version read at once gives each key what Query gives for it, file and all.
TEST_F(ReturnDatabankTest, ListingVersionGivesWhatQueryGives)
{
    const std::string bytes = "Old=No\r\n"
                              " currentdir = C:\\data \r\n"
                              "no equals sign\r\n"
                              "File1= a b \r\n"
                              "FILE1=second\r\n"
                              "File2=\r\n"
                              "File2=hidden by the empty one\r\n"
                              "IsADir1=No\r\n"
                              "File3=x=y\r\n"
                              "File 4=blank inside\r\n"
                              "File5=caf\xe9\r\n"
                              "File6=lone\nfeed\r\n"
                              "File7=lone\rcarriage\r\n"
                              "File08=led by a zero\r\n"
                              "File0=zero\r\n"
                              "File123456789012=beyond any count\r\n"
                              "File99=beyond the lines\r\n"
                              "9=no stem\r\n"
                              "IsADir3 =   \r\n"
                              "isadir3=second\r\n"
                              "ISADIR12=Yes\r\n";
    const char* keys[] = {"CurrentDir",
                          " CURRENTDIR ",
                          "File1",
                          "file1",
                          "File2",
                          "IsADir1",
                          "File3",
                          "File 4",
                          "File4",
                          "File5",
                          "File6",
                          "File7",
                          "lone",
                          "carriage",
                          "Missing",
                          "no equals sign",
                          "Old",
                          "File08",
                          "File8",
                          "File0",
                          "File123456789012",
                          "File99",
                          "9",
                          "IsADir3",
                          "IsADir12",
                          "isadir012",
                          "IsADir13",
                          "File"};
    write("ret", bytes);
    const protocol::ListingVersion version = window.listing();
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        databank::Data reader{services};
        reader.setCachingOff(true);
        EXPECT_EQ(version.value(key), reader.Query("C:\\ret", key));
        write("ret", bytes); // Query removes an entry it finds empty
    }
}

// Going through numbered entries by stem and number finds what the whole key finds, also where
// the key is not split as stem and number (a stem ending in a digit or a blank, a number beyond the
// lines).
TEST_F(ReturnDatabankTest, NumberedValuesAreTheValuesOfTheirKeys)
{
    write("ret", "CurrentDir=C:\\data\r\n"
                 "File1= a \r\n"
                 "file1=second\r\n"
                 "IsADir1=No\r\n"
                 "File3=third\r\n"
                 "File 4=blank inside\r\n"
                 "X12=stem ends in a digit\r\n"
                 "File99=beyond the lines\r\n"
                 "File0=zero\r\n");
    const protocol::ListingVersion version = window.listing();
    const char* stems[] = {"File", "file", "ISADIR", "File ", " File", "X1", "X", "", "CurrentDir"};
    const std::size_t numbers[] = {0, 1, 2, 3, 4, 12, 99, 100};
    for (const char* stem : stems)
        for (const std::size_t number : numbers) {
            SCOPED_TRACE(std::string(stem) + " " + std::to_string(number));
            EXPECT_EQ(version.value(stem, number), version.value(stem + std::to_string(number)));
        }
}

// A listing read a line at a time settles the place and an entry only once no later line can
// change them: what it gives for them then is what the whole file gives, whatever order the lines
// come in.
TEST_F(ReturnDatabankTest, AListingReadInPartsSettlesOnlyWhatTheWholeFileGives)
{
    const char* databanks[] = {
        "MSGBOX=No\r\nCurrentNode=n\r\nCurrentDir=C:\\d\r\nNew=Yes\r\nFile1=a\r\nIsADir1=No\r\nByteSize1=1\r\n"
        "DateTimeStamp1=01.02.2024 03:04:05\r\nFile2=b\r\nIsADir2=Yes\r\nByteSize2=0\r\n"
        "DateTimeStamp2=01.02.2024 03:04:05\r\n",
        // Entry 3 before there are three lines, entry 1 twice, its size late, a key with a leading
        // zero, the place after the entries.
        "File3=early\r\nIsADir3=No\r\nByteSize3=3\r\nDateTimeStamp3=x\r\nFile1=a\r\nIsADir1=No\r\n"
        "DateTimeStamp1=y\r\nFile1=again\r\nFILE02=zero\r\nFile2=b\r\nIsADir2=No\r\nByteSize2=2\r\n"
        "DateTimeStamp2=z\r\nByteSize1=1\r\nCurrentDir=C:\\late\r\nCurrentNode=m\r\n",
        "",
    };
    const char* stems[] = {"File", "IsADir", "ByteSize", "DateTimeStamp"};
    for (const char* bytes : databanks) {
        SCOPED_TRACE(bytes);
        write("ret", bytes);
        const protocol::ListingVersion whole = window.listing();
        protocol::ListingReading reading(data, "C:\\ret");
        while (true) {
            const protocol::ListingVersion& part = *reading.version();
            if (part.placeRead()) {
                EXPECT_EQ(part.value("CurrentDir"), whole.value("CurrentDir"));
                EXPECT_EQ(part.value("CurrentNode"), whole.value("CurrentNode"));
            }
            for (std::size_t n = 1; n <= 4; ++n) {
                if (!part.entryRead(n))
                    continue;
                for (const char* stem : stems)
                    EXPECT_EQ(part.value(stem, n), whole.value(stem, n)) << stem << n;
            }
            if (reading.ended())
                break;
            reading.readMore(1);
        }
        EXPECT_TRUE(reading.version()->placeRead());
        EXPECT_TRUE(reading.version()->entryRead(4));
    }
}

// Only a change of the listing itself makes another version; the flags and the message box come
// and go.
TEST_F(ReturnDatabankTest, VersionsDifferByTheirListingOnly)
{
    const std::string listing = "CurrentNode=node-a\r\nCurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\n"
                                "ByteSize1=1\r\nDateTimeStamp1=01.02.2024 03:04:05\r\n";
    write("ret", "Old=No\r\n" + listing + "New=Yes\r\n");
    const protocol::ListingVersion version = window.listing();
    const std::pair<std::string, bool> cases[] = {
        {"Old=No\r\n" + listing + "New=Yes\r\n", true},
        {listing + "Old=Yes\r\nNew=No\r\nMSGBOX=Yes\r\nMSGBOX_Text=Done\r\n\r\n", true},
        {"New=Yes\r\n" + listing, true},
        {listing + "ByteSize1=2\r\n", false},
        {"CurrentNode=node-a\r\nCurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nByteSize1=1\r\n", false},
        {"CurrentNode=node-b\r\nCurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nByteSize1=1\r\n"
         "DateTimeStamp1=01.02.2024 03:04:05\r\n",
         false},
        {"CurrentDir=C:\\data\r\nCurrentNode=node-a\r\nFile1=a\r\nIsADir1=No\r\nByteSize1=1\r\n"
         "DateTimeStamp1=01.02.2024 03:04:05\r\n",
         false},
        {listing + "File2=b\r\n", false},
        {"", false},
    };
    for (const auto& [bytes, same] : cases) {
        SCOPED_TRACE(bytes);
        write("ret", bytes);
        EXPECT_EQ(version.heldBy(data, "C:\\ret"), same);
        EXPECT_EQ(window.whileListingIs(version, [] {}), same);
    }
}

// The work runs only on the version it was given, and holding the databank's swap file.
TEST_F(ReturnDatabankTest, WorkOnAVersionRunsUnderTheGuard)
{
    engine.writeListing({"node-a", "C:\\data", {{"a", false, 1, "01.02.2024 03:04:05"}}});
    const protocol::ListingVersion version = window.listing();
    bool ran = false;

    EXPECT_TRUE(window.whileListingIs(version, [&] {
        ran = true;
        EXPECT_TRUE(exists("Prog/DSP.C.ret.TMP"));
        window.setListingShown(true);
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window.listingShown());
    EXPECT_FALSE(exists("Prog/DSP.C.ret.TMP"));

    engine.writeListing({"node-a", "C:\\data", {{"b", false, 1, "01.02.2024 03:04:05"}}});
    ran = false;
    EXPECT_FALSE(window.whileListingIs(version, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// Shows every file with the times seconds holds, as a file system whose times advance in coarse
// steps would: the clock of its files moves only when the test says.
void showCoarseTimes(testsupport::FaultFileSystem& files, const std::int64_t& seconds)
{
    files.showStats([&seconds](platform::FileStat stat) {
        stat.modifiedSeconds = stat.changedSeconds = seconds;
        stat.modifiedNanoseconds = stat.changedNanoseconds = 0;
        return stat;
    });
}

// The file's metadata vouches for an unchanged listing only when its times had settled before the
// listing was read: a listing changed within the same step of the clock, to the same length, is
// still found changed by reading it.
TEST_F(ReturnDatabankTest, OnlySettledTimesSpareTheSecondReading)
{
    const std::string listing = "CurrentDir=C:\\data\r\nFile1=a\r\nIsADir1=No\r\nNew=Yes\r\n";
    const std::string sameLength = "CurrentDir=C:\\data\r\nFile1=b\r\nIsADir1=No\r\nNew=Yes\r\n";
    struct Case
    {
        const char* what;
        bool settled;
        bool changed;
        bool clockMoves; // a change after the times settled gives later ones
        bool same;
        int readingsUnderGuard;
    };
    const Case cases[] = {
        {"unchanged, settled", true, false, false, true, 0},
        {"unchanged, unsettled", false, false, false, true, 1},
        {"changed within the step, unsettled", false, true, false, false, 1},
        {"changed after settling", true, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FaultFileSystem coarseFiles{files};
        std::int64_t seconds = 1'700'000'000;
        showCoarseTimes(coarseFiles, seconds);
        coarseFiles.countByPath();
        platform::Services coarseServices{services.drives, coarseFiles, clock, environment, processes};
        databank::Data coarseData{coarseServices};
        protocol::ReturnReader reader{coarseData, "C:\\ret"};
        write("ret", listing);
        coarseFiles.settleTimesAs(c.settled);
        const protocol::ListingVersion version = reader.listing();
        if (c.changed)
            write("ret", sameLength);
        if (c.clockMoves)
            ++seconds;
        coarseFiles.resetCounts();
        EXPECT_EQ(reader.whileListingIs(version, [] {}), c.same);
        EXPECT_EQ(coarseFiles.opens(platform::OpenMode::Read, "C:\\ret"), c.readingsUnderGuard);
    }
}

// The file put in the listing's place between the look at its metadata and the reading is not
// vouched for by the metadata of the one it replaced.
TEST_F(ReturnDatabankTest, AListingReplacedDuringTheReadingIsReadAgain)
{
    testsupport::FaultFileSystem coarseFiles{files};
    const std::int64_t seconds = 1'700'000'000;
    showCoarseTimes(coarseFiles, seconds);
    coarseFiles.countByPath();
    coarseFiles.settleTimesAs(true);
    platform::Services coarseServices{services.drives, coarseFiles, clock, environment, processes};
    databank::Data coarseData{coarseServices};
    protocol::ReturnReader reader{coarseData, "C:\\ret"};
    protocol::ReturnWriter writer{coarseData, "C:\\ret"};
    writer.writeListing({"node-a", "C:\\data", {{"a", false, 1, "01.02.2024 03:04:05"}}});
    bool replaced = false;
    files.before(testsupport::Call::Open, [&](const testsupport::CallSeen& call) {
        if (replaced || call.path != "C:\\ret" || call.mode != platform::OpenMode::Read)
            return;
        replaced = true;
        writer.writeListing({"node-a", "C:\\data", {{"b", false, 1, "01.02.2024 03:04:05"}}});
    });
    const protocol::ListingVersion version = reader.listing();
    EXPECT_EQ(version.value("File1"), "b");

    coarseFiles.resetCounts();
    EXPECT_TRUE(reader.whileListingIs(version, [] {}));
    EXPECT_EQ(coarseFiles.opens(platform::OpenMode::Read, "C:\\ret"), 1);
}

// A listing larger than the writer's blocks lands as a whole: the old listing's lines (blank lines
// among them) go, every other line stays where it stood, the new lines follow with "New" before the
// entries; a missing databank is made holding the listing alone, after "MSGBOX" = "No", which a
// databank holding "MSGBOX" does not get again.
TEST_F(ReturnDatabankTest, ALongListingReplacesTheOldOneByteForByte)
{
    protocol::ListingAnswer listing{"node-b", "C:\\many", {}};
    std::string expected = "CurrentNode=node-b\r\nCurrentDir=C:\\many\r\nNew=Yes\r\n";
    for (std::size_t n = 1; n <= 3000; ++n) {
        const bool isDirectory = n % 7 == 0;
        const std::string name = "entry number " + std::to_string(n) + std::string(n % 50, 'x');
        listing.entries.push_back(
            {name, isDirectory, isDirectory ? 0 : n * 1000, "24.12.2023 18:00:0" + std::to_string(n % 10)});
        const std::string number = std::to_string(n);
        expected += "File" + number + "=" + name + "\r\nIsADir" + number + "=" +
                    (isDirectory ? "Yes" : "No") + "\r\nByteSize" + number + "=" +
                    std::to_string(isDirectory ? 0 : n * 1000) + "\r\nDateTimeStamp" + number +
                    "=24.12.2023 18:00:0" + std::to_string(n % 10) + "\r\n";
    }
    ASSERT_GT(expected.size(), 4u * 64 * 1024);

    engine.writeListing(listing);
    EXPECT_EQ(read("ret"), "MSGBOX=No\r\n" + expected);

    write("ret", "Old=Yes\r\nCurrentNode=node-a\r\nFile1=gone.txt\r\n\r\nMSGBOX_Text=kept\r\nIsADir1=No\r\n"
                 "Foreign=1\r\nNew=No\r\nMSGBOX=No\r\n");
    engine.writeListing(listing);
    EXPECT_EQ(read("ret"), "Old=Yes\r\nMSGBOX_Text=kept\r\nForeign=1\r\nMSGBOX=No\r\n" + expected);
}

} // namespace

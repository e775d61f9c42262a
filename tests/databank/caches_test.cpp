#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "databank/caches.h"
#include "databank_fixture.h"
#include "tests/support/fault_file_system.h"

namespace databanktest {
namespace {

// The caches over a file system whose times count as settled unless a test says otherwise, so that
// what a look-up records may answer at once; reads of file content are counted.
class CachesTest : public DatabankTest
{
  protected:
    CachesTest()
    {
        m_watched.settleTimesAs(true);
        write("data.db", "Old=Yes\r\nNew=No\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n");
        m_caching.ResolvePath("start"); // settles TempDir, which writes the location databank
        m_caching.ClearCaches();
    }

    // The texts of the trace lines written since the last call, without date and time.
    std::vector<std::string> traced()
    {
        std::vector<std::string> texts;
        const std::string log = traceLog();
        for (std::size_t at = m_traceSeen; at < log.size();) {
            const std::size_t end = log.find("\r\n", at);
            const std::size_t bar = log.find("| ", at);
            texts.push_back(log.substr(bar + 2, end - bar - 2));
            at = end + 2;
        }
        m_traceSeen = log.size();
        return texts;
    }
    // Whether the serial, line and line-count caches answer for the databank name: NextFreeSerial and
    // CountLines answered from them trace nothing, QueryByLineNumber says "DeCached". Tracing is on.
    void expectNameCachesAnswer(const std::string& name, bool answer)
    {
        m_caching.NextFreeSerial(name, "File");
        EXPECT_EQ(traced().empty(), answer) << "the serial count of " << name;
        m_caching.QueryByLineNumber(name, 1);
        EXPECT_EQ(traced().back().find("DeCached") != std::string::npos, answer) << "line 1 of " << name;
        m_caching.CountLines(name);
        EXPECT_EQ(traced().empty(), answer) << "the line count of " << name;
    }

    // Whether the last line traced since the last call says Query answered from the cache named.
    bool answeredFrom(const std::string& cache)
    {
        const auto lines = traced();
        return !lines.empty() && lines.back().find("DeCached from " + cache + " cache") != std::string::npos;
    }

    // Openings for reading, which are the reads of file content.
    int reads() const { return m_watched.opens(platform::OpenMode::Read); }

    testsupport::FaultFileSystem m_watched{m_files};
    databank::Data m_caching{{m_drives, m_watched, m_clock, m_environment, m_processes}};
    const std::string m_name = "C:\\data.db";
    std::size_t m_traceSeen = 0;
};

using Lines = std::vector<std::string>;

TEST_F(CachesTest, RepeatedQueryIsAnsweredFromTheReadCache)
{
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(m_caching.Query(m_name, "x"), "");
    EXPECT_EQ(m_caching.Query(m_name, "x"), "");
    EXPECT_EQ(traced(), (Lines{"Database C:\\data.db serial 1 Query [a] ==>> [1]",
                               "Database C:\\data.db Query [a] ==>> DeCached from read cache [1]",
                               "Database C:\\data.db serial 1 Query [x] ==>> []",
                               "Database C:\\data.db Query [x] ==>> DeCached from read cache []"}));
    EXPECT_EQ(reads(), 1) << "the missing key is found in the databank read before";
}

// A large databank is scanned at its first look-ups, which read no more than they need, and parsed
// once scans found it unchanged twice, from which on the parsed version answers.
TEST_F(CachesTest, ALargeDatabankIsParsedWhenLookedUpAgainUnchanged)
{
    std::string bytes = "New=Yes\r\n";
    for (int n = 1; bytes.size() <= databank::ParsedFileCache::parsedAtOnce; ++n)
        bytes += "File" + std::to_string(n) + "=entry-" + std::to_string(n) + ".log\r\n";
    write("data.db", bytes + "Old=No\r\n");
    EXPECT_EQ(m_caching.Query(m_name, "New"), "Yes");
    EXPECT_EQ(m_caching.Query(m_name, "Old"), "No");
    EXPECT_EQ(m_caching.Query(m_name, "File7"), "entry-7.log");
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(m_caching.Query(m_name, "File9"), "entry-9.log");
    EXPECT_EQ(m_caching.Query(m_name, "Missing"), "");
    EXPECT_EQ(reads(), 3) << "the version parsed at the third look-up answers";

    // Keys that one pass finds count as one scan.
    write("data.db", bytes + "Old=Yes\r\n");
    const std::vector<std::string> flags{"Old", "New"};
    std::vector<std::string> values;
    m_caching.QueryEach(m_name, flags, [&](const std::string& value) {
        values.push_back(value);
        return true;
    });
    EXPECT_EQ(values, (std::vector<std::string>{"Yes", "Yes"}));
    EXPECT_EQ(m_caching.Query(m_name, "File7"), "entry-7.log");
    EXPECT_EQ(m_caching.Query(m_name, "File9"), "entry-9.log");
    EXPECT_EQ(reads(), 6) << "two scans, then the parsing";
}

// The ring itself: recording moves the index on first, so the first entry of a run lands in slot 1,
// and each new entry replaces the oldest.
TEST(CacheRingTest, EachNewEntryReplacesTheOldestStartingAtSlotOne)
{
    databank::CacheRing<databank::EntryColumns> read;
    for (const char* key : {"a", "b", "c", "d"})
        read.record({{}, true}, {"C:\\data.db", key, std::string("value of ") + key});
    EXPECT_EQ(read.index(), 1u);
    EXPECT_EQ(read.slot(0).columns.key, "c");
    EXPECT_EQ(read.slot(1).columns.key, "d");
    EXPECT_EQ(read.slot(2).columns.key, "b");
    EXPECT_EQ(read.slot(1).columns.path, "C:\\data.db");
    EXPECT_EQ(read.slot(1).columns.value, "value of d");
}

TEST_F(CachesTest, EachNewEntryReplacesTheOldestAndHitsRecordNothing)
{
    for (const char* key : {"a", "b", "c", "d"})
        m_caching.Query(m_name, key);

    m_caching.StartTrace(false);
    for (const char* key : {"b", "c", "d", "a"})
        m_caching.Query(m_name, key);
    EXPECT_EQ(traced(), (Lines{"Database C:\\data.db Query [b] ==>> DeCached from read cache [2]",
                               "Database C:\\data.db Query [c] ==>> DeCached from read cache [3]",
                               "Database C:\\data.db Query [d] ==>> DeCached from read cache [4]",
                               "Database C:\\data.db serial 1 Query [a] ==>> [1]"}));

    // c, d and a are held, a in b's place. Had the hit on c been recorded, the new entry e would
    // replace d; it replaces c, the oldest.
    m_caching.Query(m_name, "c");
    m_caching.Query(m_name, "e");
    traced();
    m_caching.Query(m_name, "d");
    EXPECT_TRUE(answeredFrom("read"));
    m_caching.Query(m_name, "c");
    EXPECT_FALSE(answeredFrom("read"));
}

struct ExactCase
{
    const char* name;
    const char* key;
    bool fromCache;
};

TEST_F(CachesTest, LookUpComparesPathAndKeyExactlyAfterTrimming)
{
    const std::vector<ExactCase> cases = {
        {"C:\\data.db", "Old", true},  {"C:\\data.db", "  Old ", true}, {"C:\\data.db", "OLD", false},
        {"C:\\data.db", "old", false}, {"c:\\DATA.DB", "Old", false},
    };
    m_caching.StartTrace(false);
    for (const auto& c : cases) {
        m_caching.ClearCaches();
        ASSERT_EQ(m_caching.Query(m_name, "Old"), "Yes");
        traced();
        EXPECT_EQ(m_caching.Query(c.name, c.key), "Yes") << c.name << "|" << c.key;
        EXPECT_EQ(answeredFrom("read"), c.fromCache) << c.name << "|" << c.key;
    }
}

TEST_F(CachesTest, SetIsRememberedInTheWriteCache)
{
    m_caching.Set(m_name, " k ", " v ");
    m_caching.StartTrace(false);
    m_watched.resetCounts();
    EXPECT_EQ(m_caching.Query(m_name, "k"), "v");
    const std::string before = read("data.db");
    const platform::FileStat stat = m_files.stat(m_name);
    m_caching.Set(m_name, "k", "v");
    EXPECT_EQ(traced(), (Lines{"Database C:\\data.db Query [k] ==>> DeCached from write cache [v]",
                               "Database C:\\data.db Set [k] ==>> DeCached from write cache [v] value "
                               "already recorded"}));
    EXPECT_EQ(read("data.db"), before);
    EXPECT_EQ(m_files.stat(m_name), stat) << "nothing was written";
    EXPECT_EQ(reads(), 0);
}

TEST_F(CachesTest, ValueInscribedInPlaceIsAnsweredFromTheWriteCache)
{
    m_caching.Set(m_name, "Old", "No");
    EXPECT_EQ(read("data.db"), "Old=No \r\nNew=No\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n") << "padded in place";
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.Query(m_name, "Old"), "No");
    m_caching.Set(m_name, "Old", "No");
    EXPECT_EQ(traced(), (Lines{"Database C:\\data.db Query [Old] ==>> DeCached from write cache [No]",
                               "Database C:\\data.db Set [Old] ==>> DeCached from write cache [No] value "
                               "already recorded"}));
}

TEST_F(CachesTest, FileChangedByAnotherProgramIsReadAgain)
{
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    write("data.db", "a=10\r\n");
    EXPECT_EQ(m_caching.Query(m_name, "a"), "10");
    EXPECT_EQ(reads(), 2);
}

TEST_F(CachesTest, WhatWasLearntWhileTheFileTimesWereRecentNeverAnswers)
{
    m_watched.settleTimesAs(false);
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(reads(), 2);

    m_watched.settleTimesAs(true);
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(reads(), 3) << "the earlier slots hold the same stamp but may not answer";
    EXPECT_EQ(m_caching.Query(m_name, "b"), "2");
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(reads(), 3);
}

// What a look-up learns while the times are recent takes a slot all the same, in turn: two of them
// push out the oldest of the entries recorded before.
TEST_F(CachesTest, WhatWasLearntWhileTheFileTimesWereRecentTakesASlotInTurn)
{
    m_caching.Query(m_name, "b");
    m_caching.Query(m_name, "c");
    m_watched.settleTimesAs(false);
    m_caching.Query(m_name, "a");
    m_caching.Query(m_name, "a");
    m_watched.settleTimesAs(true);
    m_caching.StartTrace(false);
    m_caching.Query(m_name, "c");
    EXPECT_TRUE(answeredFrom("read"));
    m_caching.Query(m_name, "b");
    EXPECT_FALSE(answeredFrom("read")) << "pushed out by the second look-up of a";
}

TEST_F(CachesTest, CachingOffReadsTheFileEveryTimeAndRecordsNothing)
{
    m_caching.setCachingOff(true);
    m_caching.Set(m_name, "k", "v");
    m_watched.resetCounts();
    for (const char* key : {"k", "k", "a", "a"})
        m_caching.Query(m_name, key);
    EXPECT_EQ(reads(), 4);

    m_caching.setCachingOff(false);
    m_caching.StartTrace(false);
    for (const char* key : {"k", "a"}) {
        m_caching.Query(m_name, key);
        const Lines lines = traced();
        ASSERT_EQ(lines.size(), 1u) << key;
        EXPECT_EQ(lines[0].find("DeCached"), std::string::npos) << lines[0];
    }
}

TEST_F(CachesTest, WriteCachingOffLeavesOnlyTheReadCache)
{
    m_caching.setWriteCachingOff(true);
    m_caching.Set(m_name, "k", "v");
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.Query(m_name, "k"), "v");
    EXPECT_EQ(m_caching.Query(m_name, "k"), "v");
    m_caching.Set(m_name, "k", "v");
    const Lines lines = traced();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Database C:\\data.db serial 1 Query [k] ==>> [v]");
    EXPECT_EQ(lines[1], "Database C:\\data.db Query [k] ==>> DeCached from read cache [v]");
    EXPECT_EQ(lines[3], " Methods:  Value already recorded. Aborting write.");

    m_caching.setWriteCachingOff(false);
    m_caching.Query(m_name, "k");
    EXPECT_TRUE(answeredFrom("read")) << "the write cache holds nothing";
}

// The rings themselves: clearing empties every slot and sets the indexes to 0; forgetting empties
// the slots whose identifying columns match and leaves the index.
TEST(CacheRingsTest, ClearEmptiesEveryRingAndStartsAgainAtSlotOne)
{
    databank::CacheRings rings;
    const databank::TakenStamp stamp{{}, true};
    rings.read.record(stamp, {"C:\\data.db", "a", "1"});
    rings.write.record(stamp, {"C:\\data.db", "k", "v"});
    rings.serial.record(stamp, {"C:\\data.db", "File", 7});
    rings.line.record(stamp, {"C:\\data.db", 1, {"Old", "Yes"}});
    rings.lineCount.record(stamp, {"C:\\data.db", 6});

    rings.clear();
    EXPECT_FALSE(rings.read.slot(1).stamp);
    EXPECT_TRUE(rings.read.slot(1).columns.key.empty());
    EXPECT_FALSE(rings.write.slot(1).stamp);
    EXPECT_FALSE(rings.serial.slot(1).stamp);
    EXPECT_EQ(rings.serial.slot(1).columns.number, 0);
    EXPECT_FALSE(rings.line.slot(1).stamp);
    EXPECT_TRUE(rings.line.slot(1).columns.entry.Key.empty());
    EXPECT_FALSE(rings.lineCount.slot(1).stamp);
    for (std::size_t index : {rings.read.index(), rings.write.index(), rings.serial.index(),
                              rings.line.index(), rings.lineCount.index()})
        EXPECT_EQ(index, 0u);

    rings.read.record(stamp, {"C:\\data.db", "a", "1"});
    EXPECT_EQ(rings.read.slot(1).columns.key, "a");
}

TEST(CacheRingsTest, ForgetOfAPathOrANameEmptiesTheSlotsOfThatDatabank)
{
    databank::CacheRings rings;
    const databank::TakenStamp stamp{{}, true};
    rings.serial.record(stamp, {"data.db", "File", 2});
    rings.line.record(stamp, {"data.db", 1, {"a", "1"}});
    rings.lineCount.record(stamp, {"data.db", 3});
    rings.write.record(stamp, {"C:\\PROG\\DATA.DB", "c", "3"});
    rings.read.record(stamp, {"C:\\Prog\\data.db", "a", "1"});
    const std::size_t readIndex = rings.read.index();

    rings.forget("C:\\PROG\\DATA.DB");
    for (std::size_t slot = 0; slot < 3; ++slot)
        EXPECT_FALSE(rings.read.slot(slot).stamp) << slot;
    EXPECT_FALSE(rings.write.slot(1).stamp);
    EXPECT_TRUE(rings.serial.slot(1).stamp) << "the serial cache knows the databank by its name";
    EXPECT_TRUE(rings.line.slot(1).stamp);
    EXPECT_TRUE(rings.lineCount.slot(1).stamp);
    EXPECT_EQ(rings.read.index(), readIndex);

    rings.forget("DATA.DB");
    EXPECT_FALSE(rings.serial.slot(1).stamp);
    EXPECT_FALSE(rings.line.slot(1).stamp);
    EXPECT_FALSE(rings.lineCount.slot(1).stamp);
}

TEST(CacheRingsTest, ForgetOfAKeyForgetsItInEveryDatabankAndKeepsTheIndex)
{
    databank::CacheRings rings;
    const databank::TakenStamp stamp{{}, true};
    rings.read.record(stamp, {"C:\\data.db", "a", "1"});
    rings.read.record(stamp, {"C:\\data.db", "b", "2"});
    rings.read.record(stamp, {"C:\\other.db", "A", "9"});
    rings.forget("A");
    EXPECT_FALSE(rings.read.slot(1).stamp);
    EXPECT_TRUE(rings.read.slot(2).stamp);
    EXPECT_FALSE(rings.read.slot(0).stamp);

    // The next entries go on from the index: slot 1, then slot 2, though slot 0 stands empty.
    rings.read.record(stamp, {"C:\\data.db", "c", "3"});
    rings.read.record(stamp, {"C:\\data.db", "d", "4"});
    EXPECT_EQ(rings.read.slot(1).columns.key, "c");
    EXPECT_EQ(rings.read.slot(2).columns.key, "d");
    EXPECT_FALSE(rings.read.slot(0).stamp);
}

TEST_F(CachesTest, ClearCachesLeavesNothingToAnswerFrom)
{
    m_caching.Set(m_name, "k", "v");
    m_caching.Query(m_name, "a");
    m_caching.NextFreeSerial(m_name, "File");
    m_caching.QueryByLineNumber(m_name, 1);
    m_caching.CountLines(m_name);
    const int readsBefore = reads();

    m_caching.ClearCaches();
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.Query(m_name, "a"), "1");
    EXPECT_EQ(reads(), readsBefore + 1) << "the file is read again";
    EXPECT_FALSE(answeredFrom("read"));
    EXPECT_EQ(m_caching.Query(m_name, "k"), "v");
    EXPECT_FALSE(answeredFrom("write"));
    EXPECT_FALSE(answeredFrom("read"));
    expectNameCachesAnswer(m_name, false);
}

TEST_F(CachesTest, ForgetCachedOfAPathOrANameForgetsThatDatabank)
{
    write("Prog/data.db", "a=1\r\nb=2\r\nFile1=x\r\n");
    m_caching.Set("data.db", "c", "3");
    m_caching.NextFreeSerial("data.db", "File");
    m_caching.QueryByLineNumber("data.db", 1);
    m_caching.CountLines("data.db");
    m_caching.Query("data.db", "a");

    std::string path = " c:\\prog\\DATA.db ";
    m_caching.ForgetCached(path);
    EXPECT_EQ(path, "C:\\PROG\\DATA.DB") << "the caller's text is trimmed and upper-cased";
    m_caching.StartTrace(false);
    // The serial and line caches know the databank by its name.
    expectNameCachesAnswer("data.db", true);
    m_caching.Query("data.db", "c");
    EXPECT_FALSE(answeredFrom("write"));
    m_caching.Query("data.db", "a");
    EXPECT_FALSE(answeredFrom("read"));

    std::string name = "data.db";
    m_caching.ForgetCached(name);
    expectNameCachesAnswer("data.db", false);
}

TEST_F(CachesTest, ForgetCachedOfAKeyForgetsItInEveryDatabank)
{
    write("other.db", "a=9\r\n");
    m_caching.Query(m_name, "a");
    m_caching.Query(m_name, "b");
    m_caching.Query("C:\\other.db", "A");
    std::string key = " a";
    m_caching.ForgetCached(key);
    EXPECT_EQ(key, "A");
    m_caching.StartTrace(false);
    m_caching.Query(m_name, "b");
    EXPECT_TRUE(answeredFrom("read"));
    m_caching.Query(m_name, "a");
    EXPECT_FALSE(answeredFrom("read"));
    m_caching.Query("C:\\other.db", "A");
    EXPECT_FALSE(answeredFrom("read"));
}

TEST_F(CachesTest, AppendedSerialIsCountedOnWithoutReading)
{
    write("data.db", "File1=a\r\nFile2=b\r\nFile3=c\r\nFile4=d\r\n");
    m_caching.AppendSerial(m_name, "File", "e");
    EXPECT_EQ(read("data.db"), "File1=a\r\nFile2=b\r\nFile3=c\r\nFile4=d\r\nFile5=e\r\n");
    const int readsBefore = reads();
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.NextFreeSerial(m_name, "File"), 6);
    EXPECT_EQ(reads(), readsBefore);
    EXPECT_TRUE(traced().empty()) << "answered from the cache";
    EXPECT_EQ(m_caching.NextFreeSerial(m_name, "file"), 6);
    EXPECT_FALSE(traced().empty()) << "the prefix is compared exactly: counted anew";
}

TEST_F(CachesTest, SerialCountOfAMissingDatabankIsNotCached)
{
    m_caching.NextFreeSerial(m_name, "File");
    m_caching.NextFreeSerial(m_name, "Dir");
    EXPECT_EQ(m_caching.NextFreeSerial("C:\\none.db", "File"), 1);
    // Had the count of none.db taken a slot, this one would push out the count of "File".
    m_caching.NextFreeSerial(m_name, "Link");
    m_caching.StartTrace(false);
    m_caching.NextFreeSerial(m_name, "File");
    EXPECT_TRUE(traced().empty()) << "answered from the cache";
}

TEST_F(CachesTest, RepeatedLineIsAnsweredFromTheLineCache)
{
    m_caching.StartTrace(false);
    m_caching.QueryByLineNumber(m_name, 1);
    m_caching.QueryByLineNumber(m_name, 2);
    EXPECT_EQ(m_caching.QueryByLineNumber(m_name, 1), (databank::LineEntry{"Old", "Yes"}));
    EXPECT_EQ(traced().back(), "Database C:\\data.db Query by linenumber [1] ==>> DeCached [Old = Yes]");
    EXPECT_EQ(reads(), 2);
}

TEST_F(CachesTest, LineBeyondTheEndLeavesTheCountThatCountLinesGives)
{
    write("data.db", "a=1\r\nb=2\r\n\r\n");
    EXPECT_EQ(m_caching.QueryByLineNumber(m_name, 9), databank::LineEntry{});
    m_caching.StartTrace(false);
    EXPECT_EQ(m_caching.CountLines(m_name), 2);
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(traced().empty()) << "a count from the cache is not traced";
}

// Every Query of a fresh databank, literally read or answered from the databank parsed before,
// gives the same values, trace lines and file effects.
TEST_F(CachesTest, ParsedDatabankAnswersAsReadingTheFileDoes)
{
    const std::string bytes = "Old = Yes\r\n"
                              "a=1\r\n"
                              "A=2\r\n"
                              "no entry\r\n"
                              " =blank key\r\n"
                              "v=b=c\r\n"
                              "empty=  \r\n"
                              "tab=\tx\t\r\n"
                              "last=z";
    const std::vector<std::string> keys = {"OLD", " a ",  "no entry", "  ", "v", "missing", "empty",
                                           "tab", "last", "old",      "A",  "V", "LAST"};
    std::vector<std::string> outcomes[2];
    for (const bool cachingOff : {true, false}) {
        write("data.db", bytes);
        std::remove(hostC("Prog/Database_IO.log").c_str());
        m_traceSeen = 0;
        databank::Data data{{m_drives, m_watched, m_clock, m_environment, m_processes}};
        data.setCachingOff(cachingOff);
        data.ResolvePath("start");
        data.StartTrace(false);
        auto& outcome = outcomes[cachingOff ? 0 : 1];
        // A file held open moves the numbers that reads take.
        const auto held = m_files.open("C:\\FileLoc", platform::OpenMode::Read);
        for (const std::string& key : keys)
            outcome.push_back(key + "=" + data.Query(m_name, key));
        for (std::string& line : traced())
            outcome.push_back(line);
        outcome.push_back(read("data.db"));
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[1].back(), "Old = Yes\r\na=1\r\nA=2\r\nno entry\r\nv=b=c\r\ntab=\tx\t\r\nlast=z\r\n")
        << "the empty entry was removed by a rewrite";
}

// Makes files keep whole seconds and no change time of its own (the change time it gives is the
// modification time, as on FAT): two versions of a file of one length that carry one modification
// time carry the same stamp.
void keepWholeSeconds(testsupport::FaultFileSystem& files)
{
    files.showStats([](platform::FileStat stat) {
        stat.modifiedNanoseconds = 0;
        stat.changedSeconds = stat.modifiedSeconds;
        stat.changedNanoseconds = 0;
        return stat;
    });
}

// Sets both times of a host file to the whole second given (seconds since the epoch).
void setFileTimes(const std::string& hostPath, std::int64_t second)
{
    testsupport::setModifiedAt(hostPath, second);
}

TEST_F(CachesTest, ChangeWithinTheSameSecondKeepingTheLengthIsSeen)
{
    // Both versions carry one second, a minute ahead of the clock: like a second that has only just
    // begun, it is too recent for a stamp to be settled, and stays so however slowly the test runs.
    const std::int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() +
        60;
    testsupport::FaultFileSystem coarse(m_files);
    keepWholeSeconds(coarse);
    for (platform::FileSystem* files :
         {static_cast<platform::FileSystem*>(&coarse), static_cast<platform::FileSystem*>(&m_files)}) {
        databank::Data data{{m_drives, *files, m_clock, m_environment, m_processes}};
        data.ResolvePath("start");
        write("ret.db", "New=Yes\r\nOld=No\r\n");
        setFileTimes(hostC("ret.db"), second);
        const platform::FileStat first = coarse.stat("C:\\ret.db");
        EXPECT_EQ(data.Query("C:\\ret.db", "New"), "Yes");

        // Another program writes the flag in place: "No " where "Yes" stood.
        write("ret.db", "New=No \r\nOld=No\r\n");
        setFileTimes(hostC("ret.db"), second);
        ASSERT_EQ(coarse.stat("C:\\ret.db"), first) << "both versions carry one stamp";
        EXPECT_EQ(data.Query("C:\\ret.db", "New"), "No");
    }
}

// What a poll tick reads of an unchanged return databank: the metadata, never the content.
TEST_F(CachesTest, PollTickOnAnUnchangedReturnDatabankReadsNoContent)
{
    std::string bytes = "MSGBOX=No\r\nOld=Yes\r\nNew=No\r\nCurrentDir=C:\\data\r\n";
    for (int n = 1; n <= 10000; ++n)
        bytes += "File" + std::to_string(n) + "=file" + std::to_string(n) + ".txt\r\nIsADir" +
                 std::to_string(n) + "=No\r\n";
    write("ret.db", bytes);
    testsupport::FaultFileSystem counted(m_files);
    databank::Data data{{m_drives, counted, m_clock, m_environment, m_processes}};
    data.ResolvePath("start");
    counted.resetCounts();
    while (!m_files.timesSettled(m_files.stat("C:\\ret.db")))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    for (int n = 1; n <= 10001; ++n) {
        data.Query("C:\\ret.db", "File" + std::to_string(n));
        data.Query("C:\\ret.db", "IsADir" + std::to_string(n));
    }
    EXPECT_EQ(counted.opens(platform::OpenMode::Read), 3)
        << "a refresh reads the unchanged databank once, after scans to its first keys";
    for (const char* key : {"MSGBOX", "New", "Old"})
        data.Query("C:\\ret.db", key);
    counted.resetCounts();
    for (const char* key : {"MSGBOX", "New", "Old"})
        data.Query("C:\\ret.db", key);
    EXPECT_EQ(counted.opens(platform::OpenMode::Read), 0);
}

} // namespace
} // namespace databanktest

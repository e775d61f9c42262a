/*
 * Checks how the databank names and handles a swap file under C:\TEMP. The file's name is built
 * from the databank's directory and its listed file name. A swap file whose writer is gone is
 * moved aside after a little over 7 seconds. A Busy failure, with nothing written, follows when a
 * live writer still locks the swap file. Each test writes host files through the WriteTest
 * helpers, makes one databank call, then checks the databank, the swap file and the trace texts.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

// Maps a host folder as drive D: on top of WriteTest, so swap names can be checked for a second
// drive and its root.
class SwapTest : public WriteTest
{
  protected:
    SwapTest() : m_hostD(m_prefix.addFolderDrive('D')) {}

    // Host path of a file relative to drive D:'s folder, for creating files the databank reaches
    // as D:\...
    std::string hostD(const std::string& relative) const { return m_hostD + "/" + relative; }

    // Count of trace texts that equal text.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : traceTexts())
            n += line == text ? 1 : 0;
        return n;
    }

    const std::string m_hostD;
};

// A swap file held by a live writer: open and locked as the library's writers hold theirs, through
// a file of its own, as another program would.
class LiveHolder
{
  public:
    // The File is opened and locked in the constructor and kept in m_file, so the lock is held as
    // long as the holder lives; a failed lock is reported with the path but does not stop the
    // test.
    LiveHolder(platform::FileSystem& files, const std::string& path)
        : m_file(files.open(path, platform::OpenMode::Read))
    {
        EXPECT_TRUE(m_file->tryLock()) << path;
    }

  private:
    std::unique_ptr<platform::File> m_file;
};

TEST_F(SwapTest, SwapPathNamesTheDirectoryAndTheListedFile)
{
    testsupport::TempPrefix::writeFile(hostD("Data/Nodes/3"), "");
    testsupport::TempPrefix::writeFile(hostD("ret"), "");
    testsupport::TempPrefix::writeFile(hostD("Data/Ret"), "");
    // The files written above make D:\Data\Nodes\3, D:\ret and D:\Data\Ret exist while Nodes\7
    // does not, and the missing file gives an empty name part, DSP.Nodes..TMP. D:\data\ret keeps
    // the directory spelling given but takes Ret as the listing spells it. A file in the root of
    // C: takes Root as its directory part, one in the root of D: the drive letter.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\FileLoc", "C:\\TEMP\\DSP.Root.FileLoc.TMP"},
        {"D:\\Data\\Nodes\\3", "C:\\TEMP\\DSP.Nodes.3.TMP"},
        {"D:\\Data\\Nodes\\7", "C:\\TEMP\\DSP.Nodes..TMP"},
        {"D:\\data\\ret", "C:\\TEMP\\DSP.data.Ret.TMP"},
        // The drive's colon can stand in no file name.
        {"D:\\ret", "C:\\TEMP\\DSP.D.ret.TMP"},
    };
    for (const auto& [path, swap] : cases) {
        // Each case starts with no log and tracing freshly on, so the trace holds exactly its one
        // allocation line.
        clearTrace();
        m_data.StartTrace(false);
        EXPECT_EQ(m_data.AllocateSwap(path), swap);
        EXPECT_EQ(traceTexts(),
                  std::vector<std::string>{"Database [" + path + "] ==>> allocated swap [" + swap + "]"});
    }
    // AllocateSwap only names the swap file: after all five calls nothing is listed under C:\TEMP.
    EXPECT_EQ(m_files.listFiles("C:\\TEMP\\*"), std::vector<std::string>{}) << "no swap file stays behind";
}

// One stale-swap case: the clock's start time, whether tracing runs, how many "Waiting..." lines
// are expected and the timestamp suffix of the moved-aside copy.
struct StaleCase
{
    const char* what;
    basics::DateTime start;
    bool tracing;
    int waitingLines;
    // The suffix is the start plus the 7-second wait: 22:24:05 gives 20041211-222412, and 23:59:58
    // gives 20041212-000005, on the next day.
    std::string aside;
};

// A swap file whose writer is gone is moved aside, kept, after a little more than 7 seconds on the
// monotonic clock, midnight or not; the rewrite then goes ahead.
TEST_F(SwapTest, StaleSwapFileIsMovedAsideAfterSevenSeconds)
{
    const std::vector<StaleCase> cases = {
        {"tracing off: only the timeout line", {2004, 12, 11, 22, 24, 5, 0}, false, 0, "20041211-222412"},
        {"tracing on: a waiting line about every second",
         {2004, 12, 11, 22, 24, 5, 0},
         true,
         8,
         "20041211-222412"},
        {"across midnight", {2004, 12, 11, 23, 59, 58, 0}, false, 0, "20041212-000005"},
    };
    for (const auto& c : cases) {
        // Each case needs a FakeClock set to its own start, so a Data is built over it instead of
        // the fixture's m_data, and InitDatabank is run for it.
        testsupport::FakeClock clock(c.start);
        databank::Data data({m_drives, m_files, clock, m_environment, m_processes});
        data.InitDatabank();
        write("Data/Nodes/3", "k=1\r\nx=2\r\n");
        // The swap file exists but no one locks it, so it counts as left by a writer that is gone.
        write("TEMP/DSP.Nodes.3.TMP", "previous content\r\n");
        clearTrace();
        if (c.tracing)
            data.StartTrace(false);
        // The fake monotonic clock must move on during RemoveEntry by more than 7 and less than
        // 7.1 seconds.
        const double before = clock.monotonicSeconds();

        data.RemoveEntry("C:\\Data\\Nodes\\3", "k");

        EXPECT_EQ(read("Data/Nodes/3"), "x=2\r\n") << c.what;
        const double waited = clock.monotonicSeconds() - before;
        EXPECT_GT(waited, 7.0) << c.what;
        EXPECT_LT(waited, 7.1) << c.what;
        EXPECT_EQ(read("TEMP/DSP.Nodes.3.TMP." + c.aside), "previous content\r\n") << c.what;
        EXPECT_FALSE(exists("TEMP/DSP.Nodes.3.TMP")) << c.what;
        EXPECT_EQ(count("!!! Swap conflict [C:\\TEMP\\DSP.Nodes.3.TMP] TIMEOUT. File removed."), 1) << c.what;
        EXPECT_EQ(count("!!! Swap conflict [C:\\TEMP\\DSP.Nodes.3.TMP] Waiting..."), c.waitingLines)
            << c.what;
        // Removes the kept copy so the next case starts without it.
        std::remove(hostC("TEMP/DSP.Nodes.3.TMP." + c.aside).c_str());
    }
}

struct BusyCase
{
    const char* what;
    std::string before;
    std::string key;
    std::string value;
};

// A writer that merely runs long is never taken over, whichever method the waiting Set uses.
TEST_F(SwapTest, LiveHolderMakesTheWriterFailBusyAndWriteNothing)
{
    // Each case picks a write method by its old content and new value. An empty value removes the
    // key, a longer value moves the line, and a missing key is appended. A value that fits the old
    // one's place is inscribed.
    const std::vector<BusyCase> cases = {
        {"removal", "k=1\r\nx=2\r\n", "k", ""},
        {"longer value", "k=1\r\nx=2\r\n", "k", "longer"},
        {"append", "x=2\r\n", "k", "v"},
        {"inscription", "k=1\r\nx=2\r\n", "k", "2"},
    };
    for (const auto& c : cases) {
        write("Data/Nodes/3", c.before);
        write("TEMP/DSP.Nodes.3.TMP", "held\r\n");
        // The holder is destroyed at the end of each iteration, so every case sets up its own
        // lock.
        LiveHolder holder(m_files, "C:\\TEMP\\DSP.Nodes.3.TMP");
        clearTrace();
        const double before = m_clock.monotonicSeconds();
        try {
            m_data.Set("C:\\Data\\Nodes\\3", c.key, c.value);
            ADD_FAILURE() << c.what << ": took over from a live writer";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::Busy) << c.what;
            EXPECT_NE(std::string(failure.what()).find("databank busy"), std::string::npos) << c.what;
        }
        // Set gives up only after waiting more than 7 seconds, the span after which a stale swap
        // file would be taken over.
        EXPECT_GT(m_clock.monotonicSeconds() - before, 7.0) << c.what;
        EXPECT_EQ(read("Data/Nodes/3"), c.before) << c.what;
        EXPECT_EQ(read("TEMP/DSP.Nodes.3.TMP"), "held\r\n") << c.what;
        // Tracing was never started on m_data, so the log stays empty.
        EXPECT_EQ(traceLog(), "") << c.what;
    }
}

TEST_F(SwapTest, InPlaceWriteWaitsQuietlyForAStaleSwapFile)
{
    write("Data/Nodes/3", "x=2\r\n");
    write("TEMP/DSP.Nodes.3.TMP", "stale\r\n");
    m_data.StartTrace(false);
    m_data.Set("C:\\Data\\Nodes\\3", "k", "v");
    EXPECT_EQ(read("Data/Nodes/3"), "x=2\r\nk=v\r\n");
    // Even with tracing on, the append waits out the stale swap file without "Waiting..." lines:
    // the timeout line comes first, then the Set's own lines.
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{
                                "!!! Swap conflict [C:\\TEMP\\DSP.Nodes.3.TMP] TIMEOUT. File removed.",
                                "Database C:\\Data\\Nodes\\3 serial  Set [k], [v]", " Methods: Appending. ",
                                " Swap serial  Set", " Bytes inscribed "}));
}

} // namespace
} // namespace databanktest

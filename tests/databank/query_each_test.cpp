#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "forwarding_file_system.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

// QueryEach against Query called for each key in turn: the same values, trace, cache records and
// file afterwards, however the databank's times stand and whether or not it caches.
class QueryEachTest : public DatabankTest
{
  protected:
    enum class Mode { Unsettled, Settled, CachingOff };

    // Counts reads; its times count as settled as the test says; the files of C:\Data fail to read
    // their line numbered failAtLine (from 1) every time, as a bad spot of a disk does; and the
    // databank is put aside for another version of it at the second look at its metadata.
    class Files : public ReadCountingFileSystem
    {
      public:
        using ReadCountingFileSystem::ReadCountingFileSystem;

        bool settled = false;
        int failAtLine = 0;
        std::function<void()> beforeSecondLook;

        bool timesSettled(const platform::FileStat&) override { return settled; }

        std::optional<platform::FileStat> ordinaryFileStat(const std::string& path) override
        {
            if (path.starts_with("C:\\Data\\") && ++m_looks == 2 && beforeSecondLook)
                beforeSecondLook();
            return m_inner.ordinaryFileStat(path);
        }

        std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
        {
            auto file = ReadCountingFileSystem::open(path, mode);
            if (failAtLine == 0 || mode != platform::OpenMode::Read || !path.starts_with("C:\\Data\\"))
                return file;
            return std::make_unique<FailingFile>(std::move(file), failAtLine);
        }

        void resetLooks() { m_looks = 0; }

      private:
        class FailingFile : public testsupport::ForwardingFile
        {
          public:
            FailingFile(std::unique_ptr<platform::File> inner, int failAtLine)
                : ForwardingFile(std::move(inner)), m_linesLeft(failAtLine)
            {
            }
            bool readLine(std::string& line) override
            {
                if (--m_linesLeft == 0)
                    throw platform::Failure(platform::FailureKind::Io, "unreadable line");
                return ForwardingFile::readLine(line);
            }

          private:
            int m_linesLeft;
        };

        int m_looks = 0;
    };

    struct Outcome
    {
        std::vector<std::string> values;
        bool threw = false;
        std::string trace;
        std::string after;
        std::vector<std::string> readRing;
        int reads = 0;
    };

    QueryEachTest() { write("Data/.keep", ""); }

    // Reads keys from a databank holding bytes (none: no file) with a fresh Data, stopping after the
    // first "Yes", by QueryEach (each) or by one Query a key.
    Outcome run(const std::optional<std::string>& bytes, const std::vector<std::string>& keys, Mode mode,
                bool each)
    {
        const std::string file = "Data/case.db";
        std::remove(hostC(file).c_str());
        if (bytes)
            write(file, *bytes);
        m_counting.settled = mode == Mode::Settled;
        databank::Data data{{m_drives, m_counting, m_clock, m_environment, m_processes}};
        data.setCachingOff(mode == Mode::CachingOff);
        data.ResolvePath("start"); // settles TempDir, which may write the location databank
        data.ClearCaches();
        data.StartTrace(false);
        m_counting.reads = 0;
        m_counting.resetLooks();

        Outcome outcome;
        const auto take = [&](const std::string& value) {
            outcome.values.push_back(value);
            return value != "Yes";
        };
        try {
            if (each) {
                data.QueryEach(m_name, keys, take);
            } else {
                for (const std::string& key : keys) {
                    if (!take(data.Query(m_name, key)))
                        break;
                }
            }
        } catch (const platform::Failure&) {
            outcome.threw = true;
        }
        outcome.trace = traceLog();
        outcome.after = exists(file) ? read(file) : "(none)";
        outcome.reads = m_counting.reads;
        const auto& ring = data.cacheRings().read;
        for (std::size_t slot = 0; slot < ring.slotCount; ++slot) {
            const auto& s = ring.slot(slot);
            outcome.readRing.push_back(s.columns.key + "=" + s.columns.value + (s.settled ? " settled" : ""));
        }
        outcome.readRing.push_back("index " + std::to_string(ring.index()));
        return outcome;
    }

    void expectSameAsQuery(const std::optional<std::string>& bytes, const std::vector<std::string>& keys,
                           const std::string& what)
    {
        for (const Mode mode : {Mode::Unsettled, Mode::Settled, Mode::CachingOff}) {
            const std::string context = what + " (mode " + std::to_string(static_cast<int>(mode)) + ")";
            const Outcome one = run(bytes, keys, mode, false);
            const Outcome each = run(bytes, keys, mode, true);
            EXPECT_EQ(each.values, one.values) << context;
            EXPECT_EQ(each.threw, one.threw) << context;
            EXPECT_EQ(each.trace, one.trace) << context;
            EXPECT_EQ(each.after, one.after) << context;
            EXPECT_EQ(each.readRing, one.readRing) << context;
        }
    }

    Files m_counting{m_files};
    const std::string m_name = "C:\\Data\\case.db";
};

TEST_F(QueryEachTest, AnswersEachKeyAsQueryDoes)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> bytes;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"duplicate entries: the first counts",
         "MSGBOX=No\r\nNew=No\r\nMSGBOX=Yes\r\nNew=Yes\r\nOld=No\r\nOld=Yes\r\n",
         {"MSGBOX", "New", "Old"}},
        {"blanks around keys and values",
         "  msgbox = No \r\n new=  No\r\nold =Yes   \r\n",
         {" MSGBOX", "New ", "  old  "}},
        {"letter case", "mSgBoX=No\r\nNEW=No\r\nold=No\r\n", {"MSGBOX", "new", "OLD"}},
        {"missing keys", "a=1\r\nb=2\r\n", {"MSGBOX", "New", "Old"}},
        {"one key missing between found ones", "Old=Yes\r\nMSGBOX=No\r\n", {"MSGBOX", "New", "Old"}},
        {"no final line break", "MSGBOX=No\r\nNew=No\r\nOld=Yes", {"MSGBOX", "New", "Old"}},
        {"lone CR ends lines", "MSGBOX=No\rNew=No\rOld=Yes\r", {"Old", "New", "MSGBOX"}},
        {"a lone LF stays inside the line", "MSGBOX=No\nNew=No\nOld=Yes\n", {"MSGBOX", "New", "Old"}},
        {"empty file", "", {"MSGBOX", "New", "Old"}},
        {"no file", std::nullopt, {"MSGBOX", "New", "Old"}},
        {"the first Yes stops the reading", "MSGBOX=Yes\r\nNew=Yes\r\nOld=Yes\r\n", {"MSGBOX", "New", "Old"}},
        {"a Yes in the middle stops it",
         "MSGBOX=No\r\nNew=yes\r\nNew=Yes\r\nOld=No\r\n",
         {"MSGBOX", "New", "New", "Old"}},
        {"the same key asked twice", "x=1\r\nNew=No\r\n", {"New", " new ", "x"}},
        {"empty and blank keys", " =blank\r\na=1\r\n", {"", "a", "  ", ""}},
        {"empty values are removed at their turn",
         "MSGBOX=\r\nNew=No\r\nOld=  \r\nNew=Yes\r\n",
         {"MSGBOX", "New", "Old", "MSGBOX"}},
        {"the first entry wins even when empty", "New=\r\nNew=No\r\n", {"New", "New"}},
        {"a value with equals signs and blanks inside", "k = a = b \r\nm=\tv\t\r\n", {"m", "k"}},
    };
    for (const Case& c : cases)
        expectSameAsQuery(c.bytes, c.keys, c.what);
}

TEST_F(QueryEachTest, FailsWhereQueryFails)
{
    // Line 3 cannot be read, every time it is read: a key found before it is answered, a key the
    // reading has to pass it for fails, and so do the keys after it.
    const std::string bytes = "MSGBOX=No\r\nNew=No\r\nOld=Yes\r\nlater=1\r\n";
    struct Case
    {
        const char* what;
        std::vector<std::string> keys;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {"keys before the bad line", {"New", "MSGBOX"}, {"No", "No"}},
        {"a key beyond it after one before it", {"MSGBOX", "later", "New"}, {"No"}},
        {"a missing key", {"absent", "MSGBOX"}, {}},
    };
    m_counting.failAtLine = 3;
    for (const Case& c : cases) {
        expectSameAsQuery(bytes, c.keys, c.what);
        const Outcome each = run(bytes, c.keys, Mode::Unsettled, true);
        EXPECT_EQ(each.values, c.values) << c.what;
        EXPECT_EQ(each.threw, c.values.size() < c.keys.size()) << c.what;
    }
}

TEST_F(QueryEachTest, OnePassServesKeysThatQueryWouldScanForEach)
{
    const std::string bytes = "MSGBOX=No\r\nFile1=a\r\nNew=No\r\nOld=No\r\n";
    const std::vector<std::string> keys{"MSGBOX", "New", "Old", "absent"};
    EXPECT_EQ(run(bytes, keys, Mode::Unsettled, false).reads, 4);
    EXPECT_EQ(run(bytes, keys, Mode::Unsettled, true).reads, 1);
    EXPECT_EQ(run(bytes, keys, Mode::CachingOff, true).reads, 1);
    EXPECT_EQ(run(bytes, keys, Mode::Settled, true).reads, 1) << "the parsed file serves them, as before";
}

TEST_F(QueryEachTest, ADatabankChangedBetweenTwoKeysIsReadAgain)
{
    // Right before the second key's look at the metadata, another writer changes the databank: the
    // first pass found both keys, but the second must come from the file as it is now.
    const std::string bytes = "MSGBOX=No\r\nNew=No\r\n";
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"replaced by another file",
         [&] {
             write("Data/fresh.db", "MSGBOX=No\r\nNew=Yes\r\n");
             // The library's rename replaces on every host; the C one refuses an existing target on
             // Windows.
             std::filesystem::rename(hostC("Data/fresh.db"), hostC("Data/case.db"));
         }},
        {"rewritten in place", [&] { write("Data/case.db", "MSGBOX=No\r\nNew=Yes \r\n"); }},
    };
    for (const Case& c : cases) {
        m_counting.beforeSecondLook = c.change;
        for (const Mode mode : {Mode::Unsettled, Mode::CachingOff}) {
            const Outcome each = run(bytes, {"MSGBOX", "New"}, mode, true);
            EXPECT_EQ(each.values, (std::vector<std::string>{"No", "Yes"})) << c.what;
            EXPECT_EQ(each.reads, 2) << c.what;
            EXPECT_EQ(each.trace, run(bytes, {"MSGBOX", "New"}, mode, false).trace) << c.what;
        }
    }
}

} // namespace
} // namespace databanktest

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
#include "platform/failure.h"
#include "tests/support/fault_file_system.h"

namespace databanktest {
namespace {

// QueryEach against Query called for each key in turn: the same values, trace, cache records and
// file afterwards, however the databank's times stand and whether or not it caches.
class QueryEachTest : public DatabankTest
{
  protected:
    enum class Mode { Unsettled, Settled, CachingOff };

    // Through m_counting, which counts reads and whose times count as settled as the test says,
    // the files of C:\Data fail to read their line numbered m_failAtLine (from 1) every time, as a
    // bad spot of a disk does, and the databank is put aside for another version of it at the
    // second look at its metadata (m_beforeSecondLook).
    QueryEachTest()
    {
        write("Data/.keep", "");
        m_counting.before(testsupport::Call::ReadLine, [this](const testsupport::CallSeen& call) {
            if (m_failAtLine != 0 && call.mode == platform::OpenMode::Read &&
                call.path.starts_with("C:\\Data\\") && call.nthOnFile == m_failAtLine)
                throw platform::Failure(platform::FailureKind::Io, "unreadable line");
        });
        m_counting.before(testsupport::Call::OrdinaryFileStat, [this](const testsupport::CallSeen& call) {
            if (call.path.starts_with("C:\\Data\\") && ++m_looks == 2 && m_beforeSecondLook)
                m_beforeSecondLook();
        });
    }

    struct Outcome
    {
        std::vector<std::string> values;
        bool threw = false;
        std::string trace;
        std::string after;
        int reads = 0;
        // The trace of the look-ups after the run (each key twice over, the times settled): what the
        // read cache held, as the look-ups it answers and the entries that push others out show.
        std::string lookUpsAfter;
    };

    // Reads keys from a databank holding bytes (none: no file) with a fresh Data, stopping after the
    // first "Yes", by QueryEach (each) or by one Query a key.
    Outcome run(const std::optional<std::string>& bytes, const std::vector<std::string>& keys, Mode mode,
                bool each)
    {
        const std::string file = "Data/case.db";
        std::remove(hostC(file).c_str());
        if (bytes)
            write(file, *bytes);
        m_counting.settleTimesAs(mode == Mode::Settled);
        databank::Data data{{m_drives, m_counting, m_clock, m_environment, m_processes}};
        data.setCachingOff(mode == Mode::CachingOff);
        data.ResolvePath("start"); // settles TempDir, which may write the location databank
        data.ClearCaches();
        data.StartTrace(false);
        m_counting.resetCounts();
        m_looks = 0;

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
        outcome.reads = m_counting.opens(platform::OpenMode::Read);
        m_counting.settleTimesAs(true);
        try {
            for (int pass = 0; pass < 2; ++pass) {
                for (const std::string& key : keys)
                    data.Query(m_name, key);
            }
        } catch (const platform::Failure&) {
            outcome.lookUpsAfter = "(failed) ";
        }
        outcome.lookUpsAfter += traceLog().substr(outcome.trace.size());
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
            EXPECT_EQ(each.lookUpsAfter, one.lookUpsAfter) << context;
        }
    }

    testsupport::FaultFileSystem m_counting{m_files};
    int m_failAtLine = 0;
    std::function<void()> m_beforeSecondLook;
    int m_looks = 0;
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
    m_failAtLine = 3;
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
        m_beforeSecondLook = c.change;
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

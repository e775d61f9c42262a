#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/child_program.h"
#include "tests/support/fault_file_system.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

// Makes files pass every call on until the one numbered stopAt (from 1): there it makes the host file
// reached, to tell that it got there, and waits to be killed. A databank changes only through these
// calls or a file one of them opened, so a writer stopped before each of them in turn is found in
// every state a kill can leave it in.
void stopAt(testsupport::FaultFileSystem& files, int stopAt, const std::string& reached)
{
    using testsupport::Call;
    auto steps = std::make_shared<int>(0);
    files.before({Call::ListFiles, Call::Stat, Call::OrdinaryFileStat, Call::Open, Call::Rename,
                  Call::Replace, Call::Remove},
                 [steps, stopAt, reached](const testsupport::CallSeen&) {
                     if (++*steps < stopAt)
                         return;
                     std::ofstream(reached).close();
                     for (;;)
                         std::this_thread::sleep_for(std::chrono::hours(1));
                 });
}

using WriteSafetyTest = WriteTest;

struct Scenario
{
    const char* what;
    std::string before; // "-" for no file
    std::string key;
    std::string value;
    std::string after;
};

// A writer that fails at any one of its file steps, or whose write lands only in part (a full
// disk), leaves the databank complete, with its old content or its new one, and the next writer
// completes the write.
TEST_F(WriteSafetyTest, WriterFailingAtAnyStepLeavesOldOrNewContent)
{
    using Mode = testsupport::FaultInjector::Mode;
    const std::vector<Scenario> scenarios = {
        {"append", "a=1\r\nb=2\r\n", "k", "v", "a=1\r\nb=2\r\nk=v\r\n"},
        {"new databank", "-", "k", "v", "k=v\r\n"},
        {"inscription", "a=1\r\nk=abc\r\nb=2\r\n", "k", "x", "a=1\r\nk=x  \r\nb=2\r\n"},
        {"longer value", "a=1\r\nk=abc\r\nb=2\r\n", "k", "abcdef", "a=1\r\nb=2\r\nk=abcdef\r\n"},
        {"removal", "a=1\r\nk=abc\r\nb=2\r\n", "k", "", "a=1\r\nb=2\r\n"},
    };
    for (const auto& s : scenarios) {
        for (const Mode mode : {Mode::Fail, Mode::ShortWrite}) {
            for (int step = 1;; ++step) {
                std::remove(hostC("Data/Nodes/db").c_str());
                if (s.before != "-")
                    write("Data/Nodes/db", s.before);
                testsupport::FaultInjector faults;
                testsupport::FaultFileSystem failing(m_files, &faults);
                testsupport::FakeClock clock;
                databank::Data data({m_drives, failing, clock, m_environment, m_processes});
                data.InitDatabank();
                faults.failAt(step, ENOSPC, testsupport::FaultInjector::Persistence::Once, mode);
                try {
                    data.Set("C:\\Data\\Nodes\\db", s.key, s.value);
                } catch (const platform::Failure&) {
                }
                const std::string what = std::string(s.what) +
                                         (mode == Mode::ShortWrite ? ", cut" : ", failing") + " at step " +
                                         std::to_string(step);
                const std::string now = exists("Data/Nodes/db") ? read("Data/Nodes/db") : "-";
                EXPECT_TRUE(now == s.before || now == s.after) << what << ": " << now;
                EXPECT_EQ(m_files.listFiles("C:\\Data\\Nodes\\*").size(), now == "-" ? 0u : 1u) << what;

                // A swap file left by the failed writer is waited out for some seconds first; a
                // clock that moves on at each reading runs that wait through in few looks.
                testsupport::FakeClock later;
                later.advanceOnEveryReading(0.1);
                databank::Data next({m_drives, m_files, later, m_environment, m_processes});
                next.Set("C:\\Data\\Nodes\\db", s.key, s.value);
                EXPECT_EQ(read("Data/Nodes/db"), s.after) << what << ", written again";
                if (!faults.failed())
                    break;
            }
        }
    }
}

// The only states a databank of the writer below may be found in: the base lines, then at most
// one line of the key "counter".
bool completeState(const std::string& content, const std::string& base)
{
    static const std::regex counterLine("(counter=[a-z]+ *\r\n)?");
    return content.compare(0, base.size(), base) == 0 &&
           std::regex_match(content.substr(base.size()), counterLine);
}

// Writes the key "counter" without end, by every method: appends, inscriptions, longer values and
// removals.
void writeForever(databank::Data& data, unsigned seed)
{
    std::mt19937 random(seed);
    for (;;) {
        if (random() % 4 == 0)
            data.RemoveEntry("C:\\Data\\Nodes\\db", "counter");
        else
            data.Set("C:\\Data\\Nodes\\db", "counter",
                     std::string(1 + random() % 8, static_cast<char>('a' + random() % 26)));
    }
}

// Writes for ever as writeForever() does, stopping at its step; arguments: the prefix, the step, the
// seed and the host file it makes when it gets there.
int stoppingWriter(const std::vector<std::string>& arguments)
{
    platform::DriveMap drives(arguments.at(0), platform::HostPathLookups::instance());
    platform::SystemClock hostClock;
    platform::HostFileSystem host(drives, hostClock);
    testsupport::FaultFileSystem stopping(host);
    stopAt(stopping, std::stoi(arguments.at(1)), arguments.at(3));
    testsupport::FakeClock clock;
    testsupport::FakeEnvironment environment;
    platform::HostProcessStarter processes(drives);
    databank::Data data({drives, stopping, clock, environment, processes});
    writeForever(data, static_cast<unsigned>(std::stoul(arguments.at(2))));
    return 0;
}

// Writes keys of its own prefix (arguments: the prefix directory, the key prefix, the seed) for a
// while as fast as it can, then writes down in the host file given last what it last wrote to each.
int concurrentWriter(const std::vector<std::string>& arguments)
{
    platform::DriveMap drives(arguments.at(0), platform::HostPathLookups::instance());
    platform::SystemClock clock;
    platform::HostFileSystem files(drives, clock);
    testsupport::FakeEnvironment environment;
    platform::HostProcessStarter processes(drives);
    databank::Data data({drives, files, clock, environment, processes});
    const std::string& prefix = arguments.at(1);
    std::mt19937 random(static_cast<unsigned>(std::stoul(arguments.at(2))));
    std::map<std::string, std::string> last;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end) {
        const std::string key = prefix + std::to_string(random() % 10);
        std::string value;
        if (random() % 5 != 0)
            value = std::string(1 + random() % 8, static_cast<char>('a' + random() % 26));
        data.Set("C:\\Data\\Nodes\\db", key, value);
        last[key] = value;
    }
    std::ofstream expected(arguments.at(3), std::ios::binary);
    for (const auto& [key, value] : last)
        expected << key << '=' << value << '\n';
    return expected.good() ? 0 : 1;
}

[[maybe_unused]] const bool registered =
    testsupport::registerChildMain("stopping writer", stoppingWriter) &&
    testsupport::registerChildMain("concurrent writer", concurrentWriter);

// The writer is stopped at a different step of its run each round, and killed there: every kind of
// step of every write method comes to be the last one some writer made.
TEST_F(WriteSafetyTest, WriterKilledAtAnyMomentLeavesTheDatabankComplete)
{
    std::string base;
    for (int i = 0; i < 2000; ++i)
        base += "line" + std::to_string(i) + "=value of line " + std::to_string(i) + "\r\n";
    write("Data/Nodes/db", base);

    const std::string reached = m_prefix.root() + "/reached";
    int killedHoldingTheSwapFile = 0;
    for (int round = 0; round < 60; ++round) {
        std::filesystem::remove(reached);
        testsupport::ChildProgram child =
            testsupport::startChildMain("stopping writer", {m_prefix.prefix(), std::to_string(1 + 7 * round),
                                                            std::to_string(round), reached});
        ASSERT_TRUE(child.started());
        bool ended = false;
        while (!ended && !std::filesystem::exists(reached))
            ended = child.waitFor(std::chrono::milliseconds(1)).has_value();
        ASSERT_FALSE(ended) << "round " << round << ": the writer ended before its step";
        child.kill();
        child.waitFor(std::chrono::steady_clock::duration::max());

        const std::string content = read("Data/Nodes/db");
        ASSERT_TRUE(completeState(content, base)) << "round " << round << ": " << content.substr(base.size());
        killedHoldingTheSwapFile += exists("TEMP/DSP.Nodes.db.TMP") ? 1 : 0;
    }
    EXPECT_GT(killedHoldingTheSwapFile, 0) << "no kill fell inside a write";
}

// Two processes write their own keys of one databank as fast as they can; each writes down what
// it last wrote to each key it wrote, and the databank holds exactly that afterwards.
TEST_F(WriteSafetyTest, ConcurrentWritersLoseNoEntry)
{
    write("Data/Nodes/db", "seed=1\r\n");
    testsupport::ChildProgram a =
        testsupport::startChildMain("concurrent writer", {m_prefix.prefix(), "a", "1", hostC("a.expected")});
    testsupport::ChildProgram b =
        testsupport::startChildMain("concurrent writer", {m_prefix.prefix(), "b", "2", hostC("b.expected")});
    ASSERT_EQ(a.waitFor(std::chrono::steady_clock::duration::max()), 0);
    ASSERT_EQ(b.waitFor(std::chrono::steady_clock::duration::max()), 0);

    m_data.setCachingOff(true);
    EXPECT_EQ(m_data.Query("C:\\Data\\Nodes\\db", "seed"), "1");
    for (const std::string prefix : {"a", "b"}) {
        std::ifstream expected(hostC(prefix + ".expected"), std::ios::binary);
        int keys = 0;
        for (std::string line; std::getline(expected, line); ++keys) {
            const auto equals = line.find('=');
            EXPECT_EQ(m_data.Query("C:\\Data\\Nodes\\db", line.substr(0, equals)), line.substr(equals + 1))
                << line;
        }
        EXPECT_GT(keys, 0) << prefix << " wrote nothing";
    }
}

} // namespace
} // namespace databanktest

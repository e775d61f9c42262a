#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/fault_injecting_file_system.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

class WriteSafetyTest : public WriteTest
{
  protected:
    // Runs body in a child process over the same prefix, with a Data of its own whose clock is
    // given; the child ends with 0 when body returns, 1 when it throws.
    template <typename Body> pid_t startChild(platform::Clock& clock, Body body)
    {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        int status = 0;
        try {
            platform::DriveMap drives(m_prefix.prefix());
            platform::HostFileSystem files(drives);
            platform::FakeEnvironment environment;
            databank::Data data({drives, files, clock, environment, m_processes});
            body(data);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "child failed: %s\n", failure.what());
            status = 1;
        }
        ::_exit(status);
    }

    static int waitFor(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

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
    using Mode = platform::FaultInjectingFileSystem::Mode;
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
                platform::FaultInjectingFileSystem failing(m_files);
                platform::FakeClock clock;
                databank::Data data({m_drives, failing, clock, m_environment, m_processes});
                data.InitDatabank();
                failing.failAt(step, ENOSPC, platform::FaultInjectingFileSystem::Persistence::Once, mode);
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

                databank::Data next({m_drives, m_files, clock, m_environment, m_processes});
                next.Set("C:\\Data\\Nodes\\db", s.key, s.value);
                EXPECT_EQ(read("Data/Nodes/db"), s.after) << what << ", written again";
                if (!failing.failed())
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

TEST_F(WriteSafetyTest, WriterKilledAtAnyMomentLeavesTheDatabankComplete)
{
    std::string base;
    for (int i = 0; i < 2000; ++i)
        base += "line" + std::to_string(i) + "=value of line " + std::to_string(i) + "\r\n";
    write("Data/Nodes/db", base);

    int killedHoldingTheSwapFile = 0;
    for (int round = 0; round < 60; ++round) {
        platform::FakeClock clock; // lets a stale swap file of an earlier round be moved aside at once
        const pid_t child = startChild(
            clock, [round](databank::Data& data) { writeForever(data, static_cast<unsigned>(round)); });
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 613 * round));
        ::kill(child, SIGKILL);
        waitFor(child);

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
    const auto writer = [this](const std::string& prefix, unsigned seed) {
        return [this, prefix, seed](databank::Data& data) {
            std::mt19937 random(seed);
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
            std::ofstream expected(hostC(prefix + ".expected"), std::ios::binary);
            for (const auto& [key, value] : last)
                expected << key << '=' << value << '\n';
        };
    };
    platform::SystemClock clockA;
    platform::SystemClock clockB;
    const pid_t a = startChild(clockA, writer("a", 1));
    const pid_t b = startChild(clockB, writer("b", 2));
    ASSERT_EQ(waitFor(a), 0);
    ASSERT_EQ(waitFor(b), 0);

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

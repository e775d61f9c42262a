// POSIX only: writers are forked and killed in the middle of a write (fork, SIGKILL), which Windows
// has no counterpart of within one test program.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forwarding_file_system.h"
#include "platform/failure.h"
#include "tests/support/fault_injection.h"
#include "write_fixture.h"

namespace databanktest {
namespace {

// A file system that passes every call on until the one numbered stopAt (from 1): there it tells
// through the pipe that it got there and waits to be killed. A databank changes only through these
// calls or a file one of them opened, so a writer stopped before each of them in turn is found in
// every state a kill can leave it in.
class StoppingFileSystem : public ForwardingFileSystem
{
  public:
    StoppingFileSystem(platform::FileSystem& inner, int stopAt, int reached)
        : ForwardingFileSystem(inner), m_stopAt(stopAt), m_reached(reached)
    {
    }

    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        step();
        return m_inner.listFiles(pattern);
    }
    platform::FileStat stat(const std::string& path) override
    {
        step();
        return m_inner.stat(path);
    }
    std::optional<platform::FileStat> ordinaryFileStat(const std::string& path) override
    {
        step();
        return m_inner.ordinaryFileStat(path);
    }
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        step();
        return m_inner.open(path, mode);
    }
    void rename(const std::string& from, const std::string& to) override
    {
        step();
        m_inner.rename(from, to);
    }
    void replace(const std::string& from, const std::string& to) override
    {
        step();
        m_inner.replace(from, to);
    }
    void remove(const std::string& path) override
    {
        step();
        m_inner.remove(path);
    }

  private:
    void step()
    {
        if (++m_steps < m_stopAt)
            return;
        const char note = 's';
        if (::write(m_reached, &note, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }

    int m_stopAt;
    int m_reached;
    int m_steps = 0;
};

class WriteSafetyTest : public WriteTest
{
  protected:
    // Where a child stops: at its step numbered step, telling so through the pipe reached.
    struct StopPoint
    {
        int step;
        int reached;
    };

    // Runs body in a child process over the same prefix, with a Data of its own whose clock is
    // given, stopping where stop says; the child ends with 0 when body returns, 1 when it throws.
    template <typename Body>
    pid_t startChild(platform::Clock& clock, Body body, std::optional<StopPoint> stop = std::nullopt)
    {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        int status = 0;
        try {
            platform::DriveMap drives(m_prefix.prefix());
            platform::HostFileSystem host(drives, m_hostClock);
            std::optional<StoppingFileSystem> stopping;
            if (stop)
                stopping.emplace(host, stop->step, stop->reached);
            platform::FileSystem& files = stopping ? static_cast<platform::FileSystem&>(*stopping) : host;
            testsupport::FakeEnvironment environment;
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
                testsupport::FaultInjectingFileSystem failing(m_files, faults);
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

                databank::Data next({m_drives, m_files, clock, m_environment, m_processes});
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

// The writer is stopped at a different step of its run each round, and killed there: every kind of
// step of every write method comes to be the last one some writer made.
TEST_F(WriteSafetyTest, WriterKilledAtAnyMomentLeavesTheDatabankComplete)
{
    std::string base;
    for (int i = 0; i < 2000; ++i)
        base += "line" + std::to_string(i) + "=value of line " + std::to_string(i) + "\r\n";
    write("Data/Nodes/db", base);

    int killedHoldingTheSwapFile = 0;
    for (int round = 0; round < 60; ++round) {
        int reached[2];
        ASSERT_EQ(::pipe(reached), 0);
        testsupport::FakeClock clock; // lets a stale swap file of an earlier round be moved aside at once
        const pid_t child = startChild(
            clock, [round](databank::Data& data) { writeForever(data, static_cast<unsigned>(round)); },
            StopPoint{1 + 7 * round, reached[1]});
        ::close(reached[1]);
        char note = 0;
        ASSERT_EQ(::read(reached[0], &note, 1), 1)
            << "round " << round << ": the writer ended before its step";
        ::close(reached[0]);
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

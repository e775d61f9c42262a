#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/rclone_link.h"
#include "engine/request_failure.h"
#include "engine_fixture.h"
#include "platform/loopback.h"
#include "tests/support/fake_services.h"
#include "tests/support/loopback_listener.h"

// How the link tells that its daemon could not start: each way it can fail is staged with a program
// standing in for rclone, on a clock that lets the start-up wait run out at once.

namespace {

using namespace std::chrono_literals;

// Something else on a port of 127.0.0.1 that answers every request as a stranger would (404).
class Stranger
{
  public:
    Stranger() : m_thread([this] { serve(); }) {}
    ~Stranger()
    {
        m_stop = true;
        m_thread.join();
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    int port() const { return m_listener.port(); }

  private:
    void serve()
    {
        while (!m_stop) {
            pollfd listening{m_listener.descriptor(), POLLIN, 0};
            if (poll(&listening, 1, 20) <= 0)
                continue;
            const int connection = accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            pollfd request{connection, POLLIN, 0};
            char buffer[4096];
            if (poll(&request, 1, 1000) > 0)
                (void)!read(connection, buffer, sizeof buffer);
            static constexpr char answer[] =
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!write(connection, answer, sizeof answer - 1);
            close(connection);
        }
    }

    testsupport::LoopbackListener m_listener;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A start of standIn in place of the daemon (its end waited for when it is to end at once), or of
// what the link asks for when standIn is empty; the process ids go to started.
auto startingInstead(std::vector<std::string> standIn, bool waitForItsEnd, std::vector<int>& started)
{
    return [standIn, waitForItsEnd, &started](const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment) {
        auto process =
            std::make_unique<platform::ChildProcess>(standIn.empty() ? arguments : standIn, environment);
        started.push_back(process->pid());
        if (waitForItsEnd) {
            EXPECT_TRUE(process->waitForEnd(10s));
        }
        return process;
    };
}

class RcloneStartTest : public ::testing::Test
{
  protected:
    RcloneStartTest()
    {
        // Ten seconds of start-up wait pass in a few dozen readings.
        m_clock.advanceOnEveryReading(0.25);
        // An agent is named, so the link goes on to start its daemon without a key file.
        m_settings.environment = {"SSH_AUTH_SOCK=/nonexistent/agent"};
        m_settings.secret = [](std::size_t byteCount) { return std::string(byteCount * 2, 'a'); };
    }

    // Starts standIn in place of the daemon (its end waited for when it is to end at once), or what
    // the link asks for when standIn is empty; keeps the process ids.
    void startInstead(std::vector<std::string> standIn, bool waitForItsEnd)
    {
        m_settings.startProcess = startingInstead(std::move(standIn), waitForItsEnd, m_started);
    }

    // What the first use of a link with the settings says, and that it said so soon and left no
    // process behind.
    std::string failureOfFirstUse()
    {
        const auto start = std::chrono::steady_clock::now();
        std::string said;
        {
            engine::RcloneLink link(m_clock, m_settings);
            try {
                link.list(m_machine, "/");
                ADD_FAILURE() << "the listing succeeded";
            } catch (const engine::RemoteFailure& failure) {
                EXPECT_EQ(failure.kind(), engine::RemoteFailure::Kind::Other);
                said = failure.what();
            }
            EXPECT_FALSE(link.daemonProcessId());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << said;
        EXPECT_FALSE(m_started.empty());
        // Ended and reaped: nothing is left under their numbers.
        for (const int pid : m_started)
            EXPECT_NE(kill(pid, 0), 0) << pid;
        return said;
    }

    testsupport::FakeClock m_clock;
    engine::RcloneSettings m_settings = engine::hostRcloneSettings();
    engine::RemoteMachine m_machine{"node-r", "127.0.0.1", 22, "mox", "", ""};
    std::vector<int> m_started;
};

TEST_F(RcloneStartTest, EachStartFailureIsToldAsAFailureOfTheNode)
{
    const struct
    {
        const char* what;
        std::vector<std::string> standIn;
        bool endsAtOnce;
        bool strangerOnPort;
        const char* told;
    } cases[] = {
        {"a stranger answers on the port", {"sleep", "60"}, false, true, "(no free port on 127.0.0.1)"},
        {"the port is in use",
         {"sh", "-c", "echo 'bind: address already in use' >&2; exit 1"},
         true,
         false,
         "(no free port on 127.0.0.1)"},
        {"no answer", {"sleep", "60"}, false, false, "(it did not answer within 10 seconds of its start)"},
        {"an end at once",
         {"sh", "-c", "echo 'Fatal error: unknown flag: --rc-addr' >&2; exit 1"},
         true,
         false,
         "(it ended at once: Fatal error: unknown flag: --rc-addr)"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        m_started.clear();
        const Stranger stranger;
        m_settings.loopbackPort = each.strangerOnPort ? std::function<int()>([&] { return stranger.port(); })
                                                      : std::function<int()>(platform::freeLoopbackPort);
        startInstead(each.standIn, each.endsAtOnce);
        const std::string said = failureOfFirstUse();
        EXPECT_TRUE(said.starts_with("node-r: the transfer program rclone cannot be started ")) << said;
        EXPECT_TRUE(said.ends_with(each.told)) << said;
    }
}

TEST_F(RcloneStartTest, RcloneOnAPortSomethingHoldsIsToldAsNoFreePort)
{
    if (platform::findProgram("rclone", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "").empty())
        GTEST_SKIP() << "rclone is not installed";
    const Stranger stranger;
    m_settings.loopbackPort = [&] { return stranger.port(); };
    startInstead({}, false);
    const std::string said = failureOfFirstUse();
    EXPECT_EQ(said, "node-r: the transfer program rclone cannot be started (no free port on 127.0.0.1)");
    EXPECT_EQ(m_started.size(), 3u);
}

// Settings reach nothing of the host by themselves: a link without the host's functions is refused
// when it is made, not at its first use.
TEST_F(RcloneStartTest, SettingsWithoutTheHostsFunctionsAreRefused)
{
    const engine::RcloneSettings bare;
    EXPECT_TRUE(bare.environment.empty());
    EXPECT_THROW(engine::RcloneLink(m_clock, bare), std::invalid_argument);
    for (auto without : {+[](engine::RcloneSettings& settings) { settings.loopbackPort = nullptr; },
                         +[](engine::RcloneSettings& settings) { settings.secret = nullptr; },
                         +[](engine::RcloneSettings& settings) { settings.startProcess = nullptr; }}) {
        engine::RcloneSettings settings = m_settings;
        without(settings);
        EXPECT_THROW(engine::RcloneLink(m_clock, settings), std::invalid_argument);
    }
}

// The engine, with a remote node whose daemon cannot start: each way the start fails answers the
// request with the cause, and the engine goes on with the next request.
class RcloneStartInEngineTest : public enginetest::EngineTest
{
  protected:
    RcloneStartInEngineTest()
    {
        // The known-hosts file is looked at before rclone starts; nothing connects, so none is in it.
        write("known_hosts", "");
        write("mox/nodes/node-r", "Transport=sftp\r\nHost=127.0.0.1\r\nUser=mox\r\nKnown Hosts File=" +
                                      hostC("known_hosts") + "\r\nDrive C=/srv/r/c\r\n");
    }

    // The message the request number was answered with ("" for none).
    std::string answer(engine::Engine& engine, const std::string& number, const std::string& node)
    {
        write("mox/ret", "");
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"ToName", node},
                         {"ToPath", "C:\\"},
                         {"moxAction", "Call_Directory"}});
        engine.pass();
        EXPECT_FALSE(requestWaits(number));
        return returnedValue("MSGBOX_Text");
    }
};

TEST_F(RcloneStartInEngineTest, EachStartFailureFailsTheRequestAndTheEngineGoesOn)
{
    const struct
    {
        const char* what;
        std::vector<std::string> standIn;
        bool endsAtOnce;
        const char* told;
    } cases[] = {
        {"the port is taken",
         {"sh", "-c", "echo 'bind: address already in use' >&2; exit 1"},
         true,
         "(no free port on 127.0.0.1)"},
        {"no answer in time", {"sleep", "60"}, false, "(it did not answer within 10 seconds of its start)"},
        {"an end at once",
         {"sh", "-c", "echo 'Fatal error: no such flag' >&2; exit 1"},
         true,
         "(it ended at once: Fatal error: no such flag)"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::vector<int> started;
        engine::RcloneSettings settings = engine::hostRcloneSettings();
        settings.environment = {"SSH_AUTH_SOCK=/nonexistent/agent"};
        settings.startProcess = startingInstead(each.standIn, each.endsAtOnce, started);
        const auto real = std::chrono::steady_clock::now();
        const double before = m_clock.monotonicSeconds();
        engine::RcloneLink link(m_clock, settings);
        engine::Engine engine(m_data, engine::readEngineConfig(m_data), m_log, &link);

        const std::string said = answer(engine, "1", "node-r");
        EXPECT_EQ(said,
                  "Listing of C:\\ on node-r failed: node-r: the transfer program rclone cannot be started " +
                      std::string(each.told));
        if (!each.endsAtOnce) {
            EXPECT_GE(m_clock.monotonicSeconds() - before,
                      std::chrono::duration<double>(engine::RcloneLink::StartLimit).count());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - real, 5s)
            << "the start-up limit was waited for in real time";
        EXPECT_EQ(answer(engine, "2", "node-a"), "");
        EXPECT_NE(read("mox/ret").find("node-a"), std::string::npos) << read("mox/ret");
        for (const int pid : started)
            EXPECT_NE(kill(pid, 0), 0) << pid;
    }
}

} // namespace

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/rclone_link.h"
#include "engine/request_failure.h"
#include "tests/support/fake_services.h"

// How the link tells that its daemon could not start: each way it can fail is staged with a program
// standing in for rclone, on a clock that lets the start-up wait run out at once.

namespace {

using namespace std::chrono_literals;

// Something else on a port of 127.0.0.1 that answers every request as a stranger would (404).
class Stranger
{
  public:
    Stranger()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(m_socket, 8) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~Stranger()
    {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    int port() const { return m_port; }

  private:
    void serve()
    {
        while (!m_stop) {
            pollfd listening{m_socket, POLLIN, 0};
            if (poll(&listening, 1, 20) <= 0)
                continue;
            const int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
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

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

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
        m_settings.startProcess = [this, standIn,
                                   waitForItsEnd](const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment) {
            auto process =
                std::make_unique<platform::ChildProcess>(standIn.empty() ? arguments : standIn, environment);
            m_started.push_back(process->pid());
            if (waitForItsEnd) {
                EXPECT_TRUE(process->waitForEnd(10s));
            }
            return process;
        };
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
    engine::RcloneSettings m_settings;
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

} // namespace

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_fixture.h"

extern char** environ;

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bound on "did it end at all": far above anything the engine needs, so that a hang fails the
// test instead of blocking it.
constexpr auto Generous = std::chrono::seconds(30);

// The real mox-engine over the fixture's prefix, killed when the test ends before it did.
class EngineProcess
{
  public:
    EngineProcess(const std::string& prefix, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> environment{"MOXDESK_PREFIX=" + prefix};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!std::string(*variable).starts_with("MOXDESK_PREFIX="))
                environment.emplace_back(*variable);
        }
        std::vector<std::string> argv{MOX_ENGINE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (std::string& text : texts)
                result.push_back(text.data());
            result.push_back(nullptr);
            return result;
        };
        auto argvPointers = pointers(argv);
        auto environmentPointers = pointers(environment);
        if (posix_spawn(&m_pid, MOX_ENGINE, &actions, nullptr, argvPointers.data(),
                        environmentPointers.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EngineProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void signal(int number) const
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }
    // Waits up to bound for the process to end; its wait status, or nothing when it still runs.
    std::optional<int> waitFor(Clock::duration bound)
    {
        const auto until = Clock::now() + bound;
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else if (Clock::now() > until)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

class EngineProcessTest : public EngineTest
{
  public:
    // A sparse source large enough that copying it takes a while, and a target it must not touch.
    void bigCopyRequest()
    {
        {
            std::ofstream source(nodeA("big.bin"));
        }
        fs::resize_file(nodeA("big.bin"), 1ull << 30);
        writeHost(nodeA("d/target.bin"), "old target");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromPath", "C:\\big.bin"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\d\\target.bin"},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
    }
    // Whether the target still holds what it held before the copy (compared, not printed: it may
    // have become the whole gigabyte).
    bool targetAsBefore() const
    {
        return fs::file_size(nodeA("d/target.bin")) == 10 && readHost(nodeA("d/target.bin")) == "old target";
    }
    // The partial files in the target's directory.
    std::vector<std::string> partials() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(nodeA("d"))) {
            if (entry.path().filename().string().find("mox-part") != std::string::npos)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // Waits until the engine has begun writing the partial file; false when it never does.
    bool copyUnderWay(EngineProcess& engine) const
    {
        const auto until = Clock::now() + Generous;
        while (partials().empty()) {
            if (Clock::now() > until || engine.waitFor(std::chrono::milliseconds(0)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(EngineProcessTest, TermInTheMiddleOfACopyStopsAndLeavesTheRequestWaiting)
{
    bigCopyRequest();
    EngineProcess engine(m_prefix.prefix(), {});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
    engine.signal(SIGTERM);
    const auto status = engine.waitFor(Generous);
    ASSERT_TRUE(status) << "the engine did not stop";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(targetAsBefore());
    EXPECT_TRUE(requestWaits("1")) << "the next start redoes it";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_EQ(returnedValue("MSGBOX"), "");
}

TEST_F(EngineProcessTest, PartialOfAKilledCopyIsRemovedAtTheNextStart)
{
    bigCopyRequest();
    {
        EngineProcess engine(m_prefix.prefix(), {});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
        engine.signal(SIGKILL);
        ASSERT_TRUE(engine.waitFor(Generous));
    }
    ASSERT_NE(partials(), std::vector<std::string>{}) << "the kill came after the copy";
    fs::remove(nodeA("big.bin")); // the next start fails the request instead of copying again
    EngineProcess restarted(m_prefix.prefix(), {"--once"});
    ASSERT_TRUE(restarted.waitFor(Generous)) << "the engine did not end";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_TRUE(targetAsBefore());
}

// Z: is the host's root, as in a new prefix: Z:\dev\zero never ends, however long it is read.
TEST_F(EngineProcessTest, CompareOfACharacterDeviceIsRefusedAndEnds)
{
    m_prefix.addDrive('Z', "/");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "Z:\\dev\\zero"},
                  {"ToName", "local-pc"},
                  {"ToPath", "Z:\\dev\\zero"},
                  {"moxAction", "Compare"}});
    EngineProcess engine(m_prefix.prefix(), {"--once"});
    ASSERT_TRUE(engine.started());
    const bool ended = engine.waitFor(Generous).has_value();
    ASSERT_TRUE(ended) << "the compare never ended";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("is not a regular file"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
}

} // namespace
} // namespace enginetest

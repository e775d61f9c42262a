// POSIX only: another engine's hold on the input directory is played with flock(2) shared locks;
// Windows locks a directory through a handle of its own, which these fixtures cannot stand for.
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/engine_config.h"
#include "engine/engine_guard.h"
#include "engine/engine_log.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

namespace {

// A fake clock that runs a test's hook at each pause, standing for what happens meanwhile.
class HookedClock : public testsupport::FakeClock
{
  public:
    void pause(double seconds) override
    {
        FakeClock::pause(seconds);
        ++pauses;
        if (duringPause)
            duringPause();
    }

    int pauses = 0;
    std::function<void()> duringPause;
};

// A shared kernel lock on a host file or directory, held as a window's look holds it.
class SharedLock
{
  public:
    explicit SharedLock(const std::string& hostPath) : m_fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << hostPath;
        EXPECT_EQ(::flock(m_fd, LOCK_SH | LOCK_NB), 0) << hostPath;
    }
    ~SharedLock() { release(); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

class EngineGuardTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    EngineGuardTest()
    {
        std::filesystem::create_directories(hostC("mox/in"));
        write("mox/mox-engine.lock", "");
        m_config.inputDirectory = "C:\\mox\\in";
    }

    engine::EngineConfig m_config;
    HookedClock m_clock;
    std::ostringstream m_errors;
    engine::EngineLog m_log{m_files, m_clock, "C:\\mox\\mox-engine.log", m_errors};
};

// A window that looks whether an engine runs holds a shared lock for an instant; an engine that
// starts in that instant waits it out instead of taking the window for another engine.
TEST_F(EngineGuardTest, ALookOfAWindowNeverKeepsAnEngineFromStarting)
{
    for (const char* locked : {"mox/in", "mox/mox-engine.lock"}) {
        SharedLock look(hostC(locked));
        m_clock.duringPause = [&] { look.release(); };
        engine::EngineGuard guard(m_files, m_clock, m_config, m_log);
        EXPECT_TRUE(guard.take()) << locked;
        EXPECT_EQ(m_errors.str().find("another engine"), std::string::npos) << locked;
    }
}

TEST_F(EngineGuardTest, AnEngineThatHoldsTheDirectoryKeepsASecondOneOff)
{
    engine::EngineGuard first(m_files, m_clock, m_config, m_log);
    ASSERT_TRUE(first.take());
    engine::EngineGuard second(m_files, m_clock, m_config, m_log);
    EXPECT_FALSE(second.take());
    EXPECT_NE(m_errors.str().find("another engine already serves C:\\mox\\in"), std::string::npos);
    EXPECT_GT(m_clock.pauses, 0) << "it tried again before giving up";
}

} // namespace

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/engine_config.h"
#include "engine/engine_guard.h"
#include "engine/engine_log.h"
#include "platform/process_identity.h"
#include "protocol/engine_files.h"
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

// A lock held elsewhere on a file or directory for a moment, as a window's look holds one: taken
// through a file of its own, as another program would.
class ForeignLock
{
  public:
    ForeignLock(platform::FileSystem& files, const std::string& path, platform::OpenMode mode)
        : m_file(files.open(path, mode))
    {
        EXPECT_TRUE(m_file->tryLock()) << path;
    }

    void release() { m_file.reset(); }

  private:
    std::unique_ptr<platform::File> m_file;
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

// A window that looks whether an engine runs holds a lock for an instant; an engine that
// starts in that instant waits it out instead of taking the window for another engine.
TEST_F(EngineGuardTest, ALookOfAWindowNeverKeepsAnEngineFromStarting)
{
    const std::pair<const char*, platform::OpenMode> lockedPaths[] = {
        {"C:\\mox\\in", platform::OpenMode::Directory},
        {"C:\\mox\\mox-engine.lock", platform::OpenMode::Read}};
    for (const auto& [locked, mode] : lockedPaths) {
        ForeignLock look(m_files, locked, mode);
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

TEST_F(EngineGuardTest, TheEngineNamesItsProcessInTheLockFileItHolds)
{
    write("mox/mox-engine.lock", "left by an engine of an earlier build, or by hand\r\n");
    engine::EngineGuard guard(m_files, m_clock, m_config, m_log);
    ASSERT_TRUE(guard.take());
    EXPECT_EQ(read("mox/mox-engine.lock"), protocol::engineLockIdentity(platform::currentProcessId()));
}

} // namespace

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/user_directories.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;

namespace {

// The variables each host names the user's directories by, and where state lies under home.
constexpr const char* StateBase = testsupport::windowsHost ? "LOCALAPPDATA" : "XDG_STATE_HOME";
constexpr const char* Home = testsupport::windowsHost ? "USERPROFILE" : "HOME";
constexpr const char* StateUnderHome = testsupport::windowsHost ? "/AppData/Local" : "/.local/state";

// The directories live in a drive of the test's prefix: Z: mapping the host's root "/" as in every
// new POSIX prefix, and on Windows the prefix's own C:.
class UserDirectoriesTest : public ::testing::Test
{
  protected:
    UserDirectoriesTest()
    {
        if (!testsupport::windowsHost)
            m_prefix.addDrive('Z', "/");
    }

    std::string base() const { return testsupport::windowsHost ? m_prefix.driveC() : m_prefix.root(); }
    std::string home() const { return base() + "/home"; }

    std::string windowsForm(const std::string& hostPath) const
    {
        std::string path =
            testsupport::windowsHost ? "C:" + hostPath.substr(m_prefix.driveC().size()) : "Z:" + hostPath;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        return path;
    }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix(), platform::HostPathLookups::instance()};
    testsupport::FakeEnvironment m_environment;
};

TEST_F(UserDirectoriesTest, StateDirectoryFollowsTheBaseDirectoryRulesAndIsMade)
{
    struct Case
    {
        const char* name;
        std::string stateBase; // XDG_STATE_HOME or LOCALAPPDATA; empty for unset
        std::string expected;  // host path
    };
    const Case cases[] = {
        {"set", base() + "/state", base() + "/state/moxdesk"},
        {"unset", "", home() + StateUnderHome + "/moxdesk"},
        // The rules ignore a relative value; using it would put the log wherever the program started.
        {"relative", "relative/state", home() + StateUnderHome + "/moxdesk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        fs::create_directories(home());
        m_environment.setVariable(Home, home());
        m_environment.setVariable(StateBase, c.stateBase);

        EXPECT_EQ(platform::userStateDirectory(m_environment, m_drives, "moxdesk"), windowsForm(c.expected));
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
    }
}

TEST_F(UserDirectoriesTest, StateDirectoryThatExistsIsTakenAsItIs)
{
    const std::string state = base() + "/state/moxdesk";
    fs::create_directories(state);
    testsupport::TempPrefix::writeFile(state + "/MOXDESK.LOG", "former run\r\n");
    m_environment.setVariable(StateBase, base() + "/state");

    EXPECT_EQ(platform::userStateDirectory(m_environment, m_drives, "moxdesk"), windowsForm(state));
    EXPECT_EQ(testsupport::TempPrefix::readFile(state + "/MOXDESK.LOG"), "former run\r\n");
}

TEST_F(UserDirectoriesTest, WithoutHomeOrStateHomeThereIsNoStateDirectory)
{
    m_environment.setVariable(Home, "");
    m_environment.setVariable(StateBase, "");
    try {
        platform::userStateDirectory(m_environment, m_drives, "moxdesk");
        FAIL() << "no failure";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.kind(), platform::FailureKind::NotFound);
    }
}

TEST_F(UserDirectoriesTest, HomeDirectoryIsShownThroughTheDriveMap)
{
    fs::create_directories(home());
    m_environment.setVariable(Home, home());
    EXPECT_EQ(platform::userHomeDirectory(m_environment, m_drives), windowsForm(home()));

    m_environment.setVariable(Home, "");
    EXPECT_THROW(platform::userHomeDirectory(m_environment, m_drives), platform::Failure);
}

} // namespace

// The directory is made through the drive map's own look-ups, so a drive that fails them makes none.
TEST_F(UserDirectoriesTest, StateDirectoryIsMadeThroughTheDriveMapsLookUps)
{
    testsupport::FaultInjector faults;
    testsupport::FaultInjectingPathLookups lookups(platform::HostPathLookups::instance(), faults);
    const platform::DriveMap drives(m_prefix.prefix(), lookups);
    m_environment.setVariable(StateBase, base() + "/state");
    faults.failAt(1, EIO, testsupport::FaultInjector::Persistence::ForGood);

    EXPECT_THROW(platform::userStateDirectory(m_environment, drives, "moxdesk"), platform::Failure);
    EXPECT_TRUE(faults.failed());
    EXPECT_FALSE(fs::exists(base() + "/state/moxdesk"));
}

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/user_directories.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;

namespace {

std::string windowsForm(std::string hostPath)
{
    for (char& c : hostPath) {
        if (c == '/')
            c = '\\';
    }
    return "Z:" + hostPath;
}

class UserDirectoriesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (testsupport::windowsHost)
            GTEST_SKIP() << "Z: for the host's root \"/\" belongs to the POSIX prefix layout";
        m_prefix.addDrive('Z', "/");
    }

    std::string home() const { return m_prefix.root() + "/home"; }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix()};
    testsupport::FakeEnvironment m_environment;
};

TEST_F(UserDirectoriesTest, StateDirectoryFollowsTheBaseDirectoryRulesAndIsMade)
{
    struct Case
    {
        const char* name;
        std::string stateHome; // XDG_STATE_HOME; empty for unset
        std::string expected;  // host path
    };
    const Case cases[] = {
        {"XDG_STATE_HOME set", m_prefix.root() + "/state", m_prefix.root() + "/state/moxdesk"},
        {"XDG_STATE_HOME unset", "", home() + "/.local/state/moxdesk"},
        // The rules ignore a relative value; using it would put the log wherever the program started.
        {"XDG_STATE_HOME relative", "relative/state", home() + "/.local/state/moxdesk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        fs::create_directories(home());
        m_environment.setVariable("HOME", home());
        m_environment.setVariable("XDG_STATE_HOME", c.stateHome);

        EXPECT_EQ(platform::userStateDirectory(m_environment, m_drives, "moxdesk"), windowsForm(c.expected));
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
    }
}

TEST_F(UserDirectoriesTest, StateDirectoryThatExistsIsTakenAsItIs)
{
    const std::string state = m_prefix.root() + "/state/moxdesk";
    fs::create_directories(state);
    testsupport::TempPrefix::writeFile(state + "/MOXDESK.LOG", "former run\r\n");
    m_environment.setVariable("XDG_STATE_HOME", m_prefix.root() + "/state");

    EXPECT_EQ(platform::userStateDirectory(m_environment, m_drives, "moxdesk"), windowsForm(state));
    EXPECT_EQ(testsupport::TempPrefix::readFile(state + "/MOXDESK.LOG"), "former run\r\n");
}

TEST_F(UserDirectoriesTest, WithoutHomeOrStateHomeThereIsNoStateDirectory)
{
    m_environment.setVariable("HOME", "");
    m_environment.setVariable("XDG_STATE_HOME", "");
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
    m_environment.setVariable("HOME", home());
    EXPECT_EQ(platform::userHomeDirectory(m_environment, m_drives), windowsForm(home()));

    m_environment.setVariable("HOME", "");
    EXPECT_THROW(platform::userHomeDirectory(m_environment, m_drives), platform::Failure);
}

} // namespace

#include <filesystem>
#include <string>

#include <QGroupBox>

#include "platform/host_name.h"
#include "tests/support/window_fixture.h"
#include "window/first_start.h"
#include "window/list_controls.h"

namespace {

// The first start on a new prefix: the location is made, and the local pane opens on the home
// directory rather than wherever the desktop started the program.
class FirstStartTest : public windowtest::WindowTest
{
  protected:
    FirstStartTest()
    {
        m_prefix.addDrive('Z', "/");
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(hostC("started/here"));
        m_environment.setVariable("HOME", home());
        m_drives.setCurrentDirectory("C:\\started\\here");
    }

    std::string home() const { return m_prefix.root() + "/home"; }
    std::string homeInWindowsForm() const { return m_drives.toWindows(home()); }
    std::string localPanePath() const { return control<window::DirListBox>("LDirList")->path(); }
};

TEST_F(FirstStartTest, ANewPrefixGetsTheDefaultLocationAndTheLocalPaneOpensAtHome)
{
    window::prepareFirstStart(services());
    startWindow();

    EXPECT_TRUE(exists("FileLoc"));
    EXPECT_EQ(localPanePath(), homeInWindowsForm());
    EXPECT_EQ(control<window::FileListBox>("LFileList")->path(), homeInWindowsForm());
    // The window reads the location just made: this machine names the local pane.
    EXPECT_EQ(control<QGroupBox>("LFrame")->title().toStdString(), "Local (" + platform::hostName() + ")");
}

TEST_F(FirstStartTest, AnExistingLocationKeepsThePaneWhereTheProgramStarted)
{
    writeCluster({"node-a"});
    const std::string location = read("FileLoc");
    const std::string settings = read("MOX/Settings");

    window::prepareFirstStart(services());
    startWindow();

    EXPECT_EQ(localPanePath(), "C:\\started\\here");
    EXPECT_EQ(read("FileLoc"), location);
    EXPECT_EQ(read("MOX/Settings"), settings);
}

TEST_F(FirstStartTest, WithoutAHomeDirectoryTheFirstStartStaysWhereItStarted)
{
    m_environment.setVariable("HOME", "");

    window::prepareFirstStart(services());
    startWindow();

    EXPECT_TRUE(exists("FileLoc"));
    EXPECT_EQ(localPanePath(), "C:\\started\\here");
}

} // namespace

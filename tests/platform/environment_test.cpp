/*
 * Tests HostEnvironment, which reads process variables and shows the running program's host
 * directory as a drive path through a DriveMap, and which must follow drives added to the prefix
 * later. It also checks displayAvailable() against the display variables and the test double
 * FakeEnvironment. Each test restores every variable it changes.
 */
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/environment.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;

namespace {

std::string programHostDirectory()
{
    // canonical follows the /proc link to the executable's real path, so the directory matches
    // what drives rooted on it report.
    return fs::canonical("/proc/self/exe").parent_path().string();
}

// Turns host separators into backslashes so a host path can be compared with the part of a drive
// path after its letter.
std::string backslashed(std::string path)
{
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

TEST(HostEnvironment, ReadsVariablesAndGivesEmptyForUnset)
{
    testsupport::TempPrefix prefix;
    const platform::DriveMap drives(prefix.prefix(), platform::HostPathLookups::instance());
    const platform::HostEnvironment environment(drives);
    testsupport::setVariable("MOXDESK_TEST_VARIABLE", "C:\\temp dir");
    EXPECT_EQ(environment.variable("MOXDESK_TEST_VARIABLE"), "C:\\temp dir");
    testsupport::unsetVariable("MOXDESK_TEST_VARIABLE");
    // An unset variable reads as an empty string, not as an error.
    EXPECT_EQ(environment.variable("MOXDESK_TEST_VARIABLE"), "");
}

TEST(HostEnvironment, ProgramDirectoryIsShownThroughTheDriveMap)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Z: for the host's root \"/\" belongs to the POSIX prefix layout";
    testsupport::TempPrefix prefix;
    const platform::DriveMap drives(prefix.prefix(), platform::HostPathLookups::instance());
    const platform::HostEnvironment environment(drives);
    const std::string host = programHostDirectory();

    // Without a drive holding it, the form z: gives on a fresh prefix still names it.
    EXPECT_EQ(environment.programDirectory(), "Z:" + backslashed(host));
    prefix.addDrive('Z', "/");
    EXPECT_EQ(environment.programDirectory(), "Z:" + backslashed(host));
    prefix.addDrive('P', fs::path(host).parent_path().string());
    EXPECT_EQ(environment.programDirectory(), "P:\\" + fs::path(host).filename().string());
    prefix.addDrive('Q', host);
    EXPECT_EQ(environment.programDirectory(), "Q:\\");
}

TEST(DisplayAvailable, OnPosixHostsAVariableMustNameOne)
{
    struct Case
    {
        const char* display;
        const char* wayland;
        const char* platform;
        bool available;
    };
    // Only the row with all three empty gives no display; any one variable naming one is enough.
    const Case cases[] = {
        {"", "", "", false},         {":0", "", "", true},          {"", "wayland-0", "", true},
        {"", "", "offscreen", true}, {":0", "wayland-0", "", true},
    };
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // Each variable's value, and whether it was set at all, is kept for the restore at the end.
    std::string saved[3];
    bool wasSet[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        wasSet[i] = value != nullptr;
        saved[i] = wasSet[i] ? value : "";
    }
    for (const Case& c : cases) {
        const char* values[] = {c.display, c.wayland, c.platform};
        for (int i = 0; i < 3; ++i) {
            // An empty value in a row means the variable is removed, not set to an empty string.
            if (*values[i] != '\0')
                testsupport::setVariable(names[i], values[i]);
            else
                testsupport::unsetVariable(names[i]);
        }
        // Windows always has a display.
        EXPECT_EQ(platform::displayAvailable(), c.available || testsupport::windowsHost)
            << c.display << "|" << c.wayland << "|" << c.platform;
    }
    for (int i = 0; i < 3; ++i) {
        if (wasSet[i])
            testsupport::setVariable(names[i], saved[i]);
        else
            testsupport::unsetVariable(names[i]);
    }
}

TEST(FakeEnvironment, GivesWhatTheTestSet)
{
    testsupport::FakeEnvironment environment;
    // The default program directory, before any setter runs.
    EXPECT_EQ(environment.programDirectory(), "C:\\Prog");
    environment.setVariable("TEMP", "C:\\Tmp");
    environment.setProgramDirectory("D:\\");
    EXPECT_EQ(environment.variable("TEMP"), "C:\\Tmp");
    // A variable the test never set reads as empty.
    EXPECT_EQ(environment.variable("TMP"), "");
    EXPECT_EQ(environment.programDirectory(), "D:\\");
}

} // namespace

/*
 * Runs scripts/make-demo-location.sh into a fresh temporary prefix, then loads a window built over
 * host-backed platform services rooted there. The first test checks the permissions of what the
 * script made, the log written on load, the three nodes in the TargetComp box, the title of the
 * LFrame group and one databank query. The second test checks that the script fails on a prefix
 * that already holds a file and leaves that file as it was.
 */
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/window_fixture.h"
#include "window/main_window.h"

namespace {

TEST(DemoLocation, MoxdeskStartsOnItWithThreeNodes)
{
    testsupport::TempPrefix temporary;
    const std::string prefix = temporary.root() + "/demo";
    // "umask 000" makes the shell create everything open to all users, so the permission loop
    // below passes only if the script restricts the modes itself.
    const std::string command = "umask 000; '" + std::string(MOXDESK_SOURCE_DIR) +
                                "/scripts/make-demo-location.sh' '" + prefix + "' >/dev/null";
    // On POSIX, std::system returns 0 only when the shell exited with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // No other user may read or write what the script made, whatever the umask of its caller.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        // Symlinks are skipped because status() follows a link and would report its target's
        // permissions rather than the link's.
        if (!entry.is_symlink()) {
            EXPECT_EQ(entry.status().permissions() &
                          (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                      std::filesystem::perms::none)
                << entry.path();
        }
    }

    platform::DriveMap drives(prefix, platform::HostPathLookups::instance());
    testsupport::FakeClock clock;
    platform::HostFileSystem files(drives, clock);
    testsupport::FakeEnvironment environment("C:\\");
    windowtest::RecordingProcessStarter processes;
    const platform::Services services{drives, files, clock, environment, processes};
    databank::Data data(services);
    testsupport::FakeDialogs dialogs;
    window::Window window(data, services, dialogs);
    // load() reads the demo location through these services and writes the log checked below.
    window.load();

    // The log uses CRLF line ends: it must open with the return-file line, then the cluster-nodes
    // line, and close with an empty line.
    const std::string log = testsupport::TempPrefix::readFile(prefix + "/drive_c/MOXDESK.LOG");
    EXPECT_TRUE(
        log.starts_with("MOX return file: C:\\MOX\\Return\r\nAbout to read OLM cluster nodes (1)\r\n"))
        << log;
    EXPECT_TRUE(log.ends_with("\r\n\r\n")) << log;
    // These lines are only searched for, so their order within the log is left free.
    for (const char* line : {"1 - Found dircheck file\r\n", "1 - Found local node file\r\n",
                             "1 - Found and added node: node-a\r\n", "1 - Found and added node: node-b\r\n",
                             "1 - Found and added node: node-c\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Names go into a set, so the order of the combo box does not matter.
    std::set<std::string> nodes;
    const auto* box = window.findChild<QComboBox*>(QStringLiteral("TargetComp"));
    for (int i = 0; i < box->count(); ++i)
        nodes.insert(box->itemText(i).toStdString());
    EXPECT_EQ(nodes, (std::set<std::string>{"node-a", "node-b", "node-c"}));
    EXPECT_EQ(window.findChild<QGroupBox*>(QStringLiteral("LFrame"))->title().toStdString(),
              "Local (demo-desk)");
    EXPECT_EQ(data.Query("C:\\MOX\\Return", "Old"), "No");
}

TEST(DemoLocation, TheScriptRefusesAPrefixThatHoldsSomething)
{
    testsupport::TempPrefix temporary;
    testsupport::TempPrefix::writeFile(temporary.root() + "/taken/keep.txt", "mine");
    const std::string command = "'" + std::string(MOXDESK_SOURCE_DIR) + "/scripts/make-demo-location.sh' '" +
                                temporary.root() + "/taken' 2>/dev/null";

    // The script's error output is discarded; only a nonzero exit and the untouched file count.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(testsupport::TempPrefix::readFile(temporary.root() + "/taken/keep.txt"), "mine");
}

} // namespace

/*
 * Tests DriveMap, which translates between Windows drive paths and host paths under a prefix
 * directory. absolute() resolves a path against the current drive and that drive's own directory
 * and folds dots. toHost() finds each component on disk regardless of case, and toWindows() maps a
 * host path back to the drive with the longest matching root. The fixture builds a temporary
 * prefix with C:\a\b and a folder drive D:, then makes C:\a\b current, and most expected values
 * below start from there. Errors come as Failure with a kind; a fault-injecting look-up layer
 * checks that a failing host look-up reaches the caller as Io.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using platform::DriveMap;
using platform::Failure;
using platform::FailureKind;
using testsupport::TempPrefix;

namespace {

// Drives added to the prefix after the map is built still count: E: below appears in drives(). So
// tests may add drives at any time after SetUp.
class DriveMapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // setCurrentDirectory throws for a directory that does not exist, so a/b must be on disk
        // before the call below.
        fs::create_directories(prefix.driveC() + "/a/b");
        hostD = prefix.addFolderDrive('D');
        drives.setCurrentDirectory("C:\\a\\b");
    }

    TempPrefix prefix;
    std::string hostD;
    // Declared after prefix, so prefix is already built when its path is read here.
    DriveMap drives{prefix.prefix(), platform::HostPathLookups::instance()};
};

struct AbsoluteCase
{
    const char* path;
    const char* expected;
};

TEST_F(DriveMapTest, AbsoluteFillsInDriveAndDirectoryAndResolvesDots)
{
    // Each row starts from current directory C:\a\b. "..\x" climbs to C:\a\x. "C:\..\..\x" cannot
    // climb above the root, so it gives C:\x. "D:x" uses D:'s own directory, which is still its
    // root. Letters are uppercased and slashes become backslashes.
    const std::vector<AbsoluteCase> cases = {
        {"C:\\x\\y", "C:\\x\\y"},
        {"c:/x/y", "C:\\x\\y"},
        {"x", "C:\\a\\b\\x"},
        {"\\x", "C:\\x"},
        {"/x", "C:\\x"},
        {"..\\x", "C:\\a\\x"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:\\x\\.\\y\\", "C:\\x\\y"},
        {"C:", "C:\\a\\b"},
        {"C:\\", "C:\\"},
        {"c:x", "C:\\a\\b\\x"},
        {"x//y", "C:\\a\\b\\x\\y"},
        {"D:x", "D:\\x"},
        {"d:\\..", "D:\\"},
        {"..\\..\\..", "C:\\"},
    };
    for (const AbsoluteCase& c : cases)
        EXPECT_EQ(drives.absolute(c.path), c.expected) << c.path;
}

TEST_F(DriveMapTest, AbsoluteRejectsBadPaths)
{
    // The length 6 keeps the embedded NUL and the "b" after it. A plain literal would end the
    // string at the NUL, giving "C:\a".
    std::vector<std::string> paths = {"", "1:\\x", std::string("C:\\a\0b", 6)};
    // Windows reads ":" inside a name as a stream of the file before it; elsewhere it is the name's own.
    if (testsupport::windowsHost)
        paths.push_back("C:\\a:b");
    for (const std::string& path : paths) {
        try {
            drives.absolute(path);
            // Reached only when absolute() returned instead of throwing.
            ADD_FAILURE() << path;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::InvalidArgument) << path;
        }
    }
}

TEST_F(DriveMapTest, AColonInANameIsPartOfTheNameWhereTheHostAllowsIt)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Windows names hold no \":\"";
    TempPrefix::writeFile(prefix.driveC() + "/a:b/k=", "content");

    EXPECT_EQ(drives.absolute("C:\\a:b\\k="), "C:\\a:b\\k=");
    // "A:B" finds the on-disk "a:b" regardless of case, colon included.
    EXPECT_EQ(TempPrefix::readFile(drives.toHost("c:\\A:B\\k=")), "content");
}

TEST_F(DriveMapTest, ToHostMatchesComponentsRegardlessOfCase)
{
    TempPrefix::writeFile(prefix.driveC() + "/Data/File.TXT", "content");
    const std::string host = drives.toHost("c:\\DATA\\file.txt");
    EXPECT_EQ(TempPrefix::readFile(host), "content");
    // Windows finds names regardless of case itself; elsewhere the path takes the case on disk.
    if (!testsupport::windowsHost) {
        EXPECT_EQ(fs::path(host).filename(), "File.TXT");
        EXPECT_EQ(fs::path(host).parent_path().filename(), "Data");
    }
}

TEST_F(DriveMapTest, ToHostPrefersTheExactCaseAndKeepsTheCaseOfMissingComponents)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "a Windows file system holds no two names that differ only in case";
    // Both names exist on a case-sensitive host, so each lookup must pick the exact match rather
    // than the first match that ignores case.
    TempPrefix::writeFile(prefix.driveC() + "/abc", "lower");
    TempPrefix::writeFile(prefix.driveC() + "/ABC", "upper");
    EXPECT_EQ(TempPrefix::readFile(drives.toHost("C:\\abc")), "lower");
    EXPECT_EQ(TempPrefix::readFile(drives.toHost("C:\\ABC")), "upper");

    // "A" matches the existing directory "a" from SetUp and takes its case. "New" and "x.TXT"
    // exist nowhere, so they keep the case they were given.
    const std::string missing = drives.toHost("C:\\A\\New\\x.TXT");
    EXPECT_TRUE(missing.ends_with("/a/New/x.TXT")) << missing;
}

TEST_F(DriveMapTest, ToWindowsUsesTheDriveWithTheLongestRoot)
{
    if (!testsupport::linksAvailable())
        GTEST_SKIP() << testsupport::NoLinks;
    // E: is rooted at drive_c/a, so drive_c/a/b/f.txt lies under both C: and E:. E:'s root is
    // longer, which gives E:\b\f.txt.
    prefix.addDrive('E', prefix.driveC() + "/a");
    EXPECT_EQ(drives.toWindows(prefix.driveC() + "/a/b/f.txt"), "E:\\b\\f.txt");
    // "other" does not exist, yet "other/.." still folds away, giving C:\x.
    EXPECT_EQ(drives.toWindows(prefix.driveC() + "/other/../x"), "C:\\x");
    EXPECT_EQ(drives.toWindows(prefix.driveC()), "C:\\");
    EXPECT_EQ(drives.toWindows(hostD + "/"), "D:\\");
    // /etc lies under no drive root.
    EXPECT_THROW(drives.toWindows("/etc"), Failure);
}

TEST_F(DriveMapTest, ToWindowsTakesZOnlyWhenNoOtherDriveHasTheSameRoot)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "Z: for the host's root \"/\" belongs to the POSIX prefix layout";
    prefix.addDrive('Z', "/");
    EXPECT_EQ(drives.toWindows("/etc"), "Z:\\etc");
    // With Y: and Z: both on "/", Y: wins.
    prefix.addDrive('Y', "/");
    EXPECT_EQ(drives.toWindows("/etc"), "Y:\\etc");
}

TEST_F(DriveMapTest, PathsOnAMissingDriveAreNotReadyAndNameThePath)
{
    // E: is listed among the drives but is expected not to be ready. Q: is not listed at all. Both
    // must give NotReady with the path named in the message.
    prefix.addDrive('E', prefix.root() + "/gone", true);
    for (const std::string path : {"E:\\x\\y.txt", "Q:\\data"}) {
        try {
            drives.toHost(path);
            ADD_FAILURE() << path;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::NotReady) << path;
            EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
        }
    }
    EXPECT_FALSE(drives.isReady('E'));
    EXPECT_TRUE(drives.isReady('d'));
    EXPECT_EQ(drives.drives(), (std::vector<char>{'C', 'D', 'E'}));
}

TEST_F(DriveMapTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    fs::create_directories(hostD + "/Work");
    // The on-disk name is "Work", yet "work" is accepted and kept as given. Setting a directory on
    // D: also makes D: the current drive, while C: keeps C:\a\b.
    drives.setCurrentDirectory("d:\\work");
    EXPECT_EQ(drives.currentDrive(), 'D');
    EXPECT_EQ(drives.currentDirectory(), "D:\\work");
    EXPECT_EQ(drives.currentDirectoryOf('c'), "C:\\a\\b");
    EXPECT_EQ(drives.absolute("x"), "D:\\work\\x");
    EXPECT_EQ(drives.absolute("C:x"), "C:\\a\\b\\x");

    // Switching drives brings back C:'s own directory, not its root.
    drives.setCurrentDrive('C');
    EXPECT_EQ(drives.absolute("\\x"), "C:\\x");
    EXPECT_EQ(drives.absolute("x"), "C:\\a\\b\\x");
}

TEST_F(DriveMapTest, CurrentDirectoryMustBeAnExistingDirectoryOnAReadyDrive)
{
    TempPrefix::writeFile(prefix.driveC() + "/file", "");
    prefix.addDrive('E', prefix.root() + "/gone", true);
    // A file, a missing directory and a drive that is not ready all throw, and the current
    // directory stays C:\a\b.
    EXPECT_THROW(drives.setCurrentDirectory("C:\\file"), Failure);
    EXPECT_THROW(drives.setCurrentDirectory("C:\\nowhere"), Failure);
    EXPECT_THROW(drives.setCurrentDrive('E'), Failure);
    EXPECT_EQ(drives.currentDirectory(), "C:\\a\\b");
}

// Every host look-up that a resolution makes can fail, as a failing drive would, and the failure
// reaches the caller rather than passing for a missing entry.
TEST_F(DriveMapTest, EveryHostLookUpOfAResolutionCanFail)
{
    TempPrefix::writeFile(prefix.driveC() + "/Data/File.TXT", "content");
    testsupport::FaultInjector faults;
    testsupport::FaultInjectingPathLookups lookups(platform::HostPathLookups::instance(), faults);
    // Each host look-up of this map passes through faults, which can make one chosen look-up fail.
    const DriveMap faulty(prefix.prefix(), lookups);
    const struct
    {
        const char* what;
        std::function<std::string()> resolve;
    } resolutions[] = {
        {"toHost", [&] { return faulty.toHost("c:\\DATA\\file.txt"); }},
        {"toWindows", [&] { return faulty.toWindows(prefix.driveC() + "/Data"); }},
        {"isReady", [&] { return std::to_string(faulty.isReady('D')); }},
        {"drives",
         [&] {
             // The letters are joined into a string so that every resolution compares as a string;
             // isReady does the same through to_string.
             const std::vector<char> letters = faulty.drives();
             return std::string(letters.begin(), letters.end());
         }},
    };
    for (const auto& resolution : resolutions) {
        // The run at failAt(0) gives the result that every later run must match.
        faults.failAt(0);
        const std::string expected = resolution.resolve();
        int step = 1;
        // Step n fails the n-th look-up, which must throw Io. Once n passes the number of
        // look-ups, nothing fails, the result must equal expected, and the loop ends.
        for (;; ++step) {
            faults.failAt(step);
            try {
                EXPECT_EQ(resolution.resolve(), expected) << resolution.what << ", step " << step;
                break;
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.kind(), FailureKind::Io) << resolution.what << ", step " << step;
            }
        }
        // The last run injected no fault, so the loop got past every look-up rather than stopping
        // early.
        EXPECT_FALSE(faults.failed()) << resolution.what;
        // A step above 1 means at least one look-up was failed and reported.
        EXPECT_GT(step, 1) << resolution.what << " looked nothing up";
    }
}

// On POSIX hosts through dosdevices links, C: to drive_c and Z: to the host's root; a Windows prefix
// serves drive_c itself, and Windows has no root "/".
TEST(DriveMapPrefix, AMissingPrefixIsCreatedWithDrivesCAndZ)
{
    TempPrefix temp;
    const std::string fresh = temp.root() + "/fresh";
    // The prefix directory does not exist before this construction, which creates it along with
    // its drives.
    const DriveMap drives(fresh, platform::HostPathLookups::instance());
    const std::vector<char> made =
        testsupport::windowsHost ? std::vector<char>{'C'} : std::vector<char>{'C', 'Z'};
    EXPECT_EQ(drives.drives(), made);
    if (!testsupport::windowsHost) {
        EXPECT_EQ(fs::read_symlink(fresh + "/dosdevices/c:"), fresh + "/drive_c");
        EXPECT_EQ(fs::read_symlink(fresh + "/dosdevices/z:"), "/");
    }
    EXPECT_TRUE(fs::is_directory(fresh + "/drive_c"));
    EXPECT_EQ(drives.toWindows(fresh + "/drive_c/x"), "C:\\x");
}

TEST(DriveMapPrefix, TheWorkingDirectoryGivesTheStartingDirectory)
{
    TempPrefix temp;
    fs::create_directories(temp.driveC() + "/start");
    const fs::path before = fs::current_path();
    // The working directory is read while the map is built. It is restored right after, so the
    // check below shows the value kept at construction, and later tests run in their old
    // directory.
    fs::current_path(temp.driveC() + "/start");
    const DriveMap drives(temp.prefix(), platform::HostPathLookups::instance());
    fs::current_path(before);
    EXPECT_EQ(drives.currentDirectory(), "C:\\start");
}

TEST(DriveMapPrefix, DefaultPrefixComesFromTheEnvironment)
{
    // The variable is saved here and restored at the end, so other tests see it unchanged.
    const char* savedPrefix = std::getenv("MOXDESK_PREFIX");
    const std::string saved = savedPrefix != nullptr ? savedPrefix : "";
    testsupport::setVariable("MOXDESK_PREFIX", "/some/prefix");
    EXPECT_EQ(DriveMap::defaultPrefix(), "/some/prefix");
    // An empty value falls back to the default, the same as unset.
    testsupport::setVariable("MOXDESK_PREFIX", "");
    // Windows has drives of its own, which serve where no prefix is set.
    EXPECT_EQ(DriveMap::defaultPrefix(),
              testsupport::windowsHost ? std::string() : std::string(std::getenv("HOME")) + "/.moxdesk");
    if (savedPrefix != nullptr)
        testsupport::setVariable("MOXDESK_PREFIX", saved.c_str());
    else
        testsupport::unsetVariable("MOXDESK_PREFIX");
}

} // namespace

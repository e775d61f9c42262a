// POSIX alone: the permission bits and owners of what the programs make are POSIX's; on Windows the
// ACL of the user's profile decides.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/host_file_system.h"
#include "platform/path_lookups.h"
#include "platform/private_directory.h"
#include "tests/support/fake_services.h"
#include "tests/support/file_modes_posix.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;

using testsupport::modeOf;
using testsupport::Umask;

// Every umask a user may run with: none, the usual ones, and one that takes the owner's own bits.
const mode_t Umasks[] = {0, 002, 022, 077, 0277};

// Members are built in declaration order. m_temp comes before m_drives, which takes its prefix,
// and m_drives and m_clock come before m_files, which is given both.
class PrivateFilesTest : public ::testing::Test
{
  protected:
    // Host path of a name on drive C:, for checking with POSIX calls what m_files made as
    // C:\\name.
    std::string host(const std::string& name) const { return m_temp.driveC() + "/" + name; }

    testsupport::TempPrefix m_temp;
    platform::DriveMap m_drives{m_temp.prefix(), platform::HostPathLookups::instance()};
    testsupport::FakeClock m_clock;
    platform::HostFileSystem m_files{m_drives, m_clock};
};

TEST_F(PrivateFilesTest, EveryFileAndDirectoryMadeIsTheUsersAloneWhateverTheUmask)
{
    struct Case
    {
        const char* what;
        platform::OpenMode mode; // Directory: made by createDirectory
        mode_t expected;
    };
    // Under umask 0277 a create mode filtered by the umask alone would leave a file at 0400. The
    // expected 0600 and 0700 therefore hold only if the resulting mode does not depend on the
    // umask.
    const Case cases[] = {
        {"a log appended to", platform::OpenMode::Append, 0600},
        {"a file written whole", platform::OpenMode::Create, 0600},
        {"a swap or sibling file", platform::OpenMode::CreateExclusive, 0600},
        {"a private file", platform::OpenMode::CreatePrivate, 0600},
        {"a directory", platform::OpenMode::Directory, 0700},
    };
    for (const mode_t mask : Umasks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", umask " + std::to_string(mask));
            // Removes what the previous case made, so each pass creates the entry anew rather than
            // finding one that already stands.
            fs::remove_all(host("made"));
            {
                // The enclosing block limits the Umask object's lifetime to the creation, and
                // modeOf runs after it.
                const Umask umask(mask);
                if (c.mode == platform::OpenMode::Directory)
                    m_files.createDirectory("C:\\made");
                else
                    m_files.open("C:\\made", c.mode)->write("x");
            }
            EXPECT_EQ(modeOf(host("made")), c.expected);
        }
    }
}

TEST_F(PrivateFilesTest, AFileThatStoodAlreadyKeepsItsMode)
{
    // Both Append and Create are run on a file that already exists, so 0644 must survive both
    // appending and being written whole.
    for (const platform::OpenMode mode : {platform::OpenMode::Append, platform::OpenMode::Create}) {
        // The file is written again and set back to 0644 before each mode, so the second pass does
        // not depend on the first.
        testsupport::TempPrefix::writeFile(host("mine.txt"), "earlier\n");
        ::chmod(host("mine.txt").c_str(), 0644);
        m_files.open("C:\\mine.txt", mode)->write("more\n");
        EXPECT_EQ(modeOf(host("mine.txt")), 0644);
    }
}

TEST_F(PrivateFilesTest, ANewPrefixAndEveryDirectoryOnTheWayToItAreTheUsersAlone)
{
    for (const mode_t mask : Umasks) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        // Each umask gets a base of its own, so every pass has to make the whole chain of
        // directories from nothing.
        const std::string base = m_temp.root() + "/new" + std::to_string(mask);
        {
            const Umask umask(mask);
            // Constructing the DriveMap is enough to make the prefix and the directories above it;
            // the object is discarded at once.
            platform::DriveMap drives(base + "/home/.moxdesk", platform::HostPathLookups::instance());
        }
        // home lies above the prefix itself, yet it is expected at 0700 like the prefix, drive_c
        // and dosdevices.
        for (const std::string made :
             {"/home", "/home/.moxdesk", "/home/.moxdesk/drive_c", "/home/.moxdesk/dosdevices"})
            EXPECT_EQ(modeOf(base + made), 0700u) << made;
    }
}

TEST_F(PrivateFilesTest, APrefixOfAnEarlierBuildBecomesPrivateAtTheNextStart)
{
    ::chmod(m_temp.prefix().c_str(), 0755);
    // The prefix already stands at 0755, and constructing the map is expected to narrow it to
    // 0700.
    platform::DriveMap drives(m_temp.prefix(), platform::HostPathLookups::instance());
    EXPECT_EQ(modeOf(m_temp.prefix()), 0700u);
}

TEST_F(PrivateFilesTest, ADirectoryAnotherUserMayWriteIsRefusedSayingWhy)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        bool foreignGroup;   // the group is not this user's own
        const char* refusal; // empty: taken
    };
    // In these cases 0755 with a foreign group is taken, since only the owner may write. 0703 is
    // refused because others have write (0002) even without any group bits. 0770 is refused only
    // when the group is not the user's own.
    const Case cases[] = {
        {"private", 0700, false, ""},
        {"readable by all", 0755, true, ""},
        {"written by all", 0777, false, "may be written by every user (mode 0777)"},
        {"written by all, sticky as /tmp", 01777, false, "may be written by every user (mode 1777)"},
        {"written by others alone", 0703, false, "may be written by every user (mode 0703)"},
        {"written by this user's own group", 0770, false, ""},
        {"written by another group", 0770, true, "may be written by the users of its group (mode 0770)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string directory = m_temp.root() + "/place";
        fs::create_directory(directory);
        // A group id one above the effective group serves as the foreign group.
        const gid_t group = c.foreignGroup ? ::getegid() + 1 : ::getegid();
        if (c.foreignGroup && ::chown(directory.c_str(), static_cast<uid_t>(-1), group) != 0) {
            fs::remove_all(directory);
            continue; // only root gives a directory to another group
        }
        ::chmod(directory.c_str(), c.mode);
        // A case that is taken must have an empty refusal. A case that is refused must throw
        // AccessDenied whose message reads "The prefix <directory> <refusal>", starting with the
        // name passed as the second argument.
        try {
            platform::refuseSharedDirectory(directory, "The prefix");
            EXPECT_STREQ(c.refusal, "");
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.kind(), platform::FailureKind::AccessDenied);
            EXPECT_NE(std::string(c.refusal), "") << failure.what();
            EXPECT_NE(std::string(failure.what()).find("The prefix " + directory + " " + c.refusal),
                      std::string::npos)
                << failure.what();
        }
        fs::remove_all(directory);
    }
    // A directory that does not exist raises nothing.
    EXPECT_NO_THROW(platform::refuseSharedDirectory(m_temp.root() + "/missing", "The prefix"));
}

TEST_F(PrivateFilesTest, APrefixAnotherUserOwnsOrMayWriteIsRefused)
{
    const std::string prefix = m_temp.root() + "/shared";
    fs::create_directory(prefix);
    ::chmod(prefix.c_str(), 0777);
    // A prefix that every user may write is refused at construction, and it is not narrowed to
    // 0700 the way an accepted prefix is.
    EXPECT_THROW(platform::DriveMap(prefix, platform::HostPathLookups::instance()), platform::Failure);
    EXPECT_EQ(modeOf(prefix), 0777u) << "a refused prefix is left as it was";

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a directory to another user";
    const std::string foreign = m_temp.root() + "/foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    try {
        // The mode here is 0700, so only the owner differs, and the message must give that as the
        // reason.
        platform::DriveMap drives(foreign, platform::HostPathLookups::instance());
        ADD_FAILURE() << "another user's prefix was taken";
    } catch (const platform::Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("belongs to another user"), std::string::npos)
            << failure.what();
    }
}

// A program run by root counts as installed wherever it lies, since root could write into any
// directory; a user's own build or copy does not.
TEST(HostEnvironmentInstalled, RootsProgramIsInstalledAUsersOwnCopyIsNot)
{
    const testsupport::TempPrefix temp;
    platform::DriveMap drives(temp.prefix(), platform::HostPathLookups::instance());
    const platform::HostEnvironment environment(drives);
    struct stat status
    {
    };
    // Unless the test runs as root, the expectation depends on who owns the directory holding the
    // running test binary, found through /proc/self/exe.
    ASSERT_EQ(::stat(fs::canonical("/proc/self/exe").parent_path().c_str(), &status), 0);
    if (::geteuid() == 0)
        EXPECT_TRUE(environment.programInstalled());
    else if (status.st_uid == ::geteuid())
        EXPECT_FALSE(environment.programInstalled()) << "the test's own build tree";
    else
        EXPECT_TRUE(environment.programInstalled()) << "a tree of another user";
}

} // namespace

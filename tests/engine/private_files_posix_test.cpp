// POSIX alone: the permission bits of what the engine makes, and the folders other users may write,
// are POSIX's; on Windows the ACL of the user's profile decides.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/command_line.h"
#include "engine/engine_log.h"
#include "platform/drive_map.h"
#include "platform/file_system_kind.h"
#include "platform/host_file_system.h"
#include "platform/path_lookups.h"
#include "tests/support/fake_services.h"
#include "tests/support/file_modes_posix.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;

using testsupport::modeOf;

// The engine's main over a prefix of the test's own ($MOXDESK_PREFIX), run with no umask at all, so
// that whatever the engine leaves to the umask comes out writable by everybody.
class EnginePrivateFilesTest : public ::testing::Test
{
  protected:
    EnginePrivateFilesTest() : m_umaskBefore(::umask(0))
    {
        testsupport::setVariable("MOXDESK_PREFIX", prefix());
    }
    ~EnginePrivateFilesTest() override
    {
        testsupport::unsetVariable("MOXDESK_PREFIX");
        ::umask(m_umaskBefore);
    }

    std::string prefix() const { return m_temp.root() + "/desk"; }
    std::string hostC(const std::string& relative) const { return prefix() + "/drive_c/" + relative; }

    int runOnce()
    {
        m_out.str("");
        m_err.str("");
        return engine::runEngine({"--once"}, m_out, m_err, platform::networkFileSystemKind);
    }

    // Writes a request as the window does: through the file system of a program of MOXDESK.
    void request(const std::string& number, const std::string& entries)
    {
        platform::DriveMap drives(prefix(), platform::HostPathLookups::instance());
        testsupport::FakeClock clock;
        platform::HostFileSystem files(drives, clock);
        files.open("C:\\MOX\\Input\\" + number, platform::OpenMode::CreateExclusive)->write(entries);
    }

    testsupport::TempPrefix m_temp;
    mode_t m_umaskBefore;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(EnginePrivateFilesTest, EveryFileAndFolderTheEngineMakesIsTheUsersAlone)
{
    ASSERT_EQ(runOnce(), 0) << m_err.str(); // the default location on a new prefix
    // Two requests for a node that does not exist: two message boxes, the second kept waiting in the
    // engine's own databank; one request the engine will not read, set aside.
    request("1",
            "ReturnFile=C:\\MOX\\Return\r\nToName=nowhere\r\nToPath=C:\\\r\nmoxAction=Call_Directory\r\n");
    request("2",
            "ReturnFile=C:\\MOX\\Return\r\nToName=nowhere\r\nToPath=C:\\\r\nmoxAction=Call_Directory\r\n");
    request("3", "ReturnFile=C:\\MOX\\Return\r\nBogus=1\r\nmoxAction=Call_Directory\r\n");
    ASSERT_EQ(runOnce(), 0) << m_err.str();

    struct Made
    {
        const char* path; // under the prefix
        mode_t mode;
    };
    const Made made[] = {
        {"", 0700},
        {"drive_c", 0700},
        {"dosdevices", 0700},
        {"drive_c/FileLoc", 0600},
        {"drive_c/MOX", 0700},
        {"drive_c/MOX/Input", 0700},
        {"drive_c/MOX/Temp", 0700},
        {"drive_c/MOX/Nodes", 0700},
        {"drive_c/MOX/Nodes/0.0.0.0", 0600},
        {"drive_c/MOX/Settings", 0600},
        {"drive_c/MOX/Return", 0600},
        {"drive_c/MOX/mox-engine.log", 0600},
        {"drive_c/MOX/mox-engine.lock", 0600},
        {"drive_c/MOX/mox-engine.states", 0600},
        {"drive_c/MOX/mox-engine.messages", 0600},
        {"drive_c/MOX/rejected", 0700},
        {"drive_c/MOX/rejected/3", 0600},
    };
    std::set<std::string> listed;
    for (const Made& m : made) {
        listed.insert(prefix() + (m.path[0] != '\0' ? "/" + std::string(m.path) : ""));
        EXPECT_EQ(modeOf(prefix() + "/" + m.path), m.mode) << m.path;
    }
    // Nothing else it made is any more open than these.
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        const std::string path = entry.path().string();
        if (entry.is_symlink())
            continue;
        const mode_t expected = entry.is_directory() ? 0700 : 0600;
        EXPECT_EQ(modeOf(path), expected) << path << (listed.count(path) == 0 ? " (not in the table)" : "");
    }
}

TEST_F(EnginePrivateFilesTest, AFolderAnotherUserMayWriteIsRefusedBeforeAnythingIsWrittenThere)
{
    ASSERT_EQ(runOnce(), 0) << m_err.str();
    fs::remove(hostC("MOX/mox-engine.log"));
    struct Case
    {
        const char* what;
        std::string folder;
        const char* said;
    };
    const Case cases[] = {
        {"the prefix", prefix(), "The prefix "},
        {"the folder of the engine's files", hostC("MOX"), "The folder of the engine's files "},
        {"the input directory", hostC("MOX/Input"), "The input directory "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(c.folder.c_str(), 0777);
        EXPECT_EQ(runOnce(), 1);
        EXPECT_NE(m_err.str().find(c.said), std::string::npos) << m_err.str();
        EXPECT_NE(m_err.str().find(" may be written by every user (mode 0777)"), std::string::npos)
            << m_err.str();
        EXPECT_FALSE(fs::exists(hostC("MOX/mox-engine.log"))) << "nothing written in a shared folder";
        ::chmod(c.folder.c_str(), 0700);
    }
    EXPECT_EQ(runOnce(), 0) << m_err.str();
}

TEST_F(EnginePrivateFilesTest, AnInputDirectoryOfAnEarlierBuildBecomesPrivate)
{
    ASSERT_EQ(runOnce(), 0) << m_err.str();
    ::chmod(hostC("MOX/Input").c_str(), 0755);
    ASSERT_EQ(runOnce(), 0) << m_err.str();
    EXPECT_EQ(modeOf(hostC("MOX/Input")), 0700u) << "no other user may open it to lock it";
}

} // namespace

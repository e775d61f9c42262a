/*
 * Checks makeDefaultLocation on drive C: of a test prefix. On an empty drive it writes the
 * location databank FileLoc and the MOX tree with the local node. It keeps any file it finds,
 * returns false without touching anything when a location databank already exists, and throws when
 * MOX is a file. treeOfC lists the whole drive, so any missing or stray entry fails the
 * comparison. Further tests read the result through databank::Data as the programs do, and run
 * several processes at once to show they end with one whole location.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "protocol/default_location.h"
#include "protocol/location.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_helpers.h"

namespace fs = std::filesystem;

namespace {

// The exact bytes of FileLoc, CR LF line ends included; it has no VORN_MOX_DRLS key, so the
// listing command reads as empty.
const char* const DefaultLocation = "VORN_MOX_Input=C:\\MOX\\Input\r\n"
                                    "VORN_MOX_Return=C:\\MOX\\Return\r\n"
                                    "OLMK Settings=C:\\MOX\\Settings\r\n"
                                    "OLMK Cluster Nodes=C:\\MOX\\Nodes\r\n"
                                    "Temporary path=C:\\MOX\\Temp\r\n";

class DefaultLocationTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    // Every entry under drive C:, directories ending with "/", so that a stray file shows.
    std::vector<std::string> treeOfC() const
    {
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(hostC(""))) {
            // Paths are relative to the drive and in generic form, so the names use / on every
            // host.
            std::string relative = fs::relative(entry.path(), hostC("")).generic_string();
            entries.push_back(entry.is_directory() ? relative + "/" : relative);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

// Kept in sorted order because treeOfC sorts what it finds. Settings is a file, and Nodes holds
// the local node and the OLMCREATE.DIR file. C:\MOX\Return is only named, never made.
const std::vector<std::string> DefaultTree = {
    "FileLoc",      "MOX/",      "MOX/Input/", "MOX/Nodes/", "MOX/Nodes/0.0.0.0", "MOX/Nodes/OLMCREATE.DIR",
    "MOX/Settings", "MOX/Temp/",
};

TEST_F(DefaultLocationTest, AnEmptyPrefixGetsTheLocalNodeOnlyAndTheEngineDirectoriesUnderMox)
{
    EXPECT_TRUE(protocol::makeDefaultLocation(m_files, m_hostClock, "desk-7"));

    EXPECT_EQ(treeOfC(), DefaultTree);
    EXPECT_EQ(read("FileLoc"), DefaultLocation);
    EXPECT_EQ(read("MOX/Settings"), "Describtion=desk-7\r\n");
    EXPECT_EQ(read("MOX/Nodes/0.0.0.0"), "Node=desk-7\r\n");
}

// Both programs read the location through the databank library: what was made must be what they find,
// and the library must not have to write its temporary path back into it.
TEST_F(DefaultLocationTest, TheProgramsReadEveryPlaceFromWhatWasMade)
{
    protocol::makeDefaultLocation(m_files, m_hostClock, "desk-7");
    platform::SystemClock clock;
    testsupport::FakeEnvironment environment{"C:\\"};
    platform::HostProcessStarter processes{m_drives};
    databank::Data data({m_drives, m_files, clock, environment, processes});

    EXPECT_EQ(protocol::inputDirectory(data), "C:\\MOX\\Input");
    EXPECT_EQ(protocol::returnDatabank(data), "C:\\MOX\\Return");
    EXPECT_EQ(protocol::localDescription(data, protocol::clusterSettings(data)), "desk-7");
    EXPECT_EQ(protocol::listingCommand(data), "");
    EXPECT_EQ(data.TempDir(), "C:\\MOX\\Temp");
    EXPECT_EQ(m_files.listFiles(protocol::clusterNodesDirectory(data) + "\\*").size(), 2u);
    EXPECT_EQ(read("FileLoc"), DefaultLocation);
}

TEST_F(DefaultLocationTest, AnyLocationDatabankLeavesThePrefixAlone)
{
    // The lower-case name is tried too, so a location databank whose name differs only in case
    // also counts as existing.
    for (const char* name : {"FileLoc", "fileloc"}) {
        SCOPED_TRACE(name);
        fs::remove_all(hostC(""));
        fs::create_directories(hostC(""));
        write(name, "VORN_MOX_Input=D:\\elsewhere\r\n");

        EXPECT_FALSE(protocol::makeDefaultLocation(m_files, m_hostClock, "desk-7"));

        // Only the databank stays; no MOX directory was begun.
        EXPECT_EQ(treeOfC(), std::vector<std::string>{name});
        EXPECT_EQ(read(name), "VORN_MOX_Input=D:\\elsewhere\r\n");
    }
}

// A first start completes what a former one left half made, replacing nothing it finds.
TEST_F(DefaultLocationTest, FilesThatExistAreKeptAndTheRestIsMade)
{
    // Each round leaves one file, among them a request waiting in the input directory that
    // DefaultTree does not list.
    const std::pair<const char*, const char*> kept[] = {
        {"MOX/Settings", "Describtion=my own desk\r\n"},
        {"MOX/Nodes/0.0.0.0", "Node=my own desk\r\nnote=mine\r\n"},
        {"MOX/Nodes/OLMCREATE.DIR", ""},
        {"MOX/Input/waiting request", "Command=List\r\n"},
    };
    for (const auto& [path, bytes] : kept) {
        SCOPED_TRACE(path);
        fs::remove_all(hostC(""));
        write(path, bytes);

        EXPECT_TRUE(protocol::makeDefaultLocation(m_files, m_hostClock, "desk-7"));

        EXPECT_EQ(read(path), bytes);
        EXPECT_EQ(read("FileLoc"), DefaultLocation);
        std::vector<std::string> expected = DefaultTree;
        // A path outside DefaultTree is added and the list sorted again, so it still matches
        // treeOfC's order.
        if (std::find(expected.begin(), expected.end(), path) == expected.end())
            expected.push_back(path);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(treeOfC(), expected);
    }
}

TEST_F(DefaultLocationTest, AMoxThatIsNoDirectoryFailsWithoutMakingTheLocation)
{
    write("MOX", "a file\r\n");

    EXPECT_THROW(protocol::makeDefaultLocation(m_files, m_hostClock, "desk-7"), platform::Failure);

    // No FileLoc is left, so a failed attempt leaves no location that a later start would find and
    // take as made.
    EXPECT_FALSE(exists("FileLoc"));
    EXPECT_EQ(read("MOX"), "a file\r\n");
}

// Programs started at once (the window beside the engine, a user service beside a menu start) each
// find no location and make it together: every one of them succeeds, every file stands whole, and
// no copy of theirs is left behind.
TEST_F(DefaultLocationTest, ProgramsStartingAtOnceAllSucceedAndLeaveOneWholeLocation)
{
    // Many rounds give the processes many chances to interleave differently; each round starts
    // from an empty drive C:.
    constexpr int Rounds = 20;
    constexpr int Programs = 4;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(hostC(""));
        fs::create_directories(hostC(""));
        // Each program builds its own HostPlatform on the prefix and reports 0 when it made the
        // location and 1 when it found one there; any other status fails the check below.
        const std::vector<int> statuses = testsupport::runAtOnce(Programs, [&] {
            platform::HostPlatform host(m_prefix.prefix());
            const bool made =
                protocol::makeDefaultLocation(host.services().files, host.services().clock, "desk-7");
            return made ? 0 : 1;
        });
        int madeBy = 0;
        for (const int status : statuses) {
            EXPECT_TRUE(status == 0 || status == 1) << "a program failed: " << status;
            madeBy += status == 0 ? 1 : 0;
        }
        // At least one program must have made it, and the exact tree shows that no half-written or
        // leftover copy remains.
        EXPECT_GE(madeBy, 1);
        EXPECT_EQ(treeOfC(), DefaultTree);
        EXPECT_EQ(read("FileLoc"), DefaultLocation);
        EXPECT_EQ(read("MOX/Settings"), "Describtion=desk-7\r\n");
        EXPECT_EQ(read("MOX/Nodes/0.0.0.0"), "Node=desk-7\r\n");
    }
}

} // namespace

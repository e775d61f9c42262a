/*
 * Tests for Data's CreateDatabank and DeleteDatabank, and for its FreeNumberedFile and
 * ClaimNumberedFile, run against real files in a host folder serving as drive C:. Each test lays
 * down bytes with fill or write, calls one Data method, then checks the outcome through content or
 * read, the directory listing, or Query. Two tests build their own Data over a FaultFileSystem
 * whose next listing misses a file. This shows that a file made between the check and the creation
 * is kept and passed over, never replaced.
 */
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "platform/failure.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/host_helpers.h"

namespace databanktest {
namespace {

class CreateDeleteTest : public OneDatabankTest
{
  protected:
    CreateDeleteTest() : OneDatabankTest("bank") {}

    // Every name in the databank's directory, hidden ones too.
    std::vector<std::string> directory() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hostC("Data")))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparison independent of the order the host lists entries in.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CreateDeleteTest, CreatesANewDatabankWithItsTwoMarkers)
{
    // The time set here is the one written into the TDS line.
    m_clock.set({2004, 12, 11, 22, 12, 5, 0});
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(content(), "INTERNAL FLAG = EXISTS!\r\nTDS = 22:12:05 12-11-2004\r\n");
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "EXISTS!");
    // Only .keep and bank are present, so creating leaves no helper file behind.
    EXPECT_EQ(directory(), (std::vector<std::string>{".keep", "bank"}));
}

TEST_F(CreateDeleteTest, ExistingDatabankKeepsItsEntriesAndGainsTheMarkersItLacks)
{
    // The markers go after the existing entries, TDS first, written as name=value with no spaces.
    fill("a=1\r\nb=2\r\n");
    // The file's last change, 04.07.2003 09:08:07 in UTC, becomes its "TDS".
    testsupport::setVariable("TZ", "UTC0");
    testsupport::readTimeZone();
    testsupport::setModifiedAt(hostC("Data/bank"), 1057309687);
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(content(), "a=1\r\nb=2\r\nTDS=04.07.2003 09:08:07\r\nINTERNAL FLAG=EXISTS!\r\n");
}

TEST_F(CreateDeleteTest, DatabankWithBothMarkersIsNotWritten)
{
    const std::string before = "INTERNAL FLAG = EXISTS!\r\nTDS = 22:12:05 12-11-2004\r\nx=1\r\n";
    fill(before);
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(content(), before);
}

TEST_F(CreateDeleteTest, DeletedMarkerBecomesExistsAgain)
{
    // Only the flag changes; the TDS value already present is kept as it was.
    fill("INTERNAL FLAG=DELETED!\r\nTDS=01.02.2003 04:05:06\r\n");
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "EXISTS!");
    EXPECT_EQ(m_data.Query(m_name, "TDS"), "01.02.2003 04:05:06");
}

TEST_F(CreateDeleteTest, FileMadeByAnotherProgramMeanwhileIsNeverReplaced)
{
    testsupport::FaultFileSystem files{m_files};
    databank::Data data{platform::Services{m_drives, files, m_clock, m_environment, m_processes}};
    // The path is resolved before missNextListing is armed, so the listing that is missed is the
    // one CreateDatabank makes.
    data.ResolvePath(m_name);
    fill("TDS=01.02.2003 04:05:06\r\nTheirs=1\r\n");
    // The listing misses the file made a moment ago, as when another program makes the databank
    // between the test for it and its creation.
    files.missNextListing();
    data.CreateDatabank(m_name);
    // Only the flag the other program's file lacked is appended; its TDS and entries stay.
    EXPECT_EQ(content(), "TDS=01.02.2003 04:05:06\r\nTheirs=1\r\nINTERNAL FLAG=EXISTS!\r\n");
    EXPECT_EQ(directory(), (std::vector<std::string>{".keep", "bank"}));
}

TEST_F(CreateDeleteTest, NameWithoutAFileFails)
{
    EXPECT_THROW(m_data.CreateDatabank(""), platform::Failure);
}

TEST_F(CreateDeleteTest, DeleteRemovesTheFile)
{
    fill("a=1\r\n");
    m_data.DeleteDatabank(m_name);
    EXPECT_FALSE(exists("Data/bank"));
    // Deleting a databank whose file is already gone does not throw.
    EXPECT_NO_THROW(m_data.DeleteDatabank(m_name));
}

TEST_F(CreateDeleteTest, UnrealDeleteOnlyMarksTheDatabank)
{
    // The value "yes" counts even with spaces around it.
    fill("Unreal delete =  yes \r\nINTERNAL FLAG=EXISTS!\r\na=1\r\n");
    m_data.DeleteDatabank(m_name);
    ASSERT_TRUE(exists("Data/bank"));
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "DELETED!");
    // Entries other than the flag survive the marking.
    EXPECT_EQ(m_data.Query(m_name, "a"), "1");
}

TEST_F(CreateDeleteTest, UnrealDeleteOtherThanYesDeletes)
{
    // Any value but yes falls through to removing the file.
    fill("Unreal delete=no\r\n");
    m_data.DeleteDatabank(m_name);
    EXPECT_FALSE(exists("Data/bank"));
}

// --- Numbered files ---------------------------------------------------------------------------

using FreeNumberedFileTest = DatabankTest;

struct NumberCase
{
    const char* what;
    std::vector<std::string> files; // in the directory
    bool trailingBackslash;
    std::string expected; // the number picked
};

TEST_F(FreeNumberedFileTest, FirstNumberWithoutAnOrdinaryFileWins)
{
    const std::vector<NumberCase> cases = {
        {"empty directory", {".keep"}, false, "1"},
        {"trailing backslash", {".keep"}, true, "1"},
        {"first gap", {"1", "2", "4"}, false, "3"},
        {"first gap, trailing backslash", {"1", "2", "4"}, true, "3"},
        {"other names do not count", {"01", "1.txt", "x"}, false, "1"},
        {"a directory is no file", {"1", "2", "3/.keep"}, false, "3"},
        {"missing directory", {}, false, "1"},
    };
    // Each case gets its own CaseN directory so their files never mix; "missing directory" writes
    // nothing, so its CaseN never exists.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string dir = "Case" + std::to_string(i);
        for (const auto& file : c.files)
            write(dir + "/" + file, "k=v\r\n");
        const std::string windowsDir = "C:\\" + dir;
        // With or without a trailing backslash, the result joins directory and number with exactly
        // one backslash.
        EXPECT_EQ(m_data.FreeNumberedFile(windowsDir + (c.trailingBackslash ? "\\" : "")),
                  windowsDir + "\\" + c.expected)
            << c.what;
    }
}

TEST_F(FreeNumberedFileTest, NumberIsFreeAgainOnceItsFileIsGone)
{
    write("In/1", "k=v\r\n");
    EXPECT_EQ(m_data.FreeNumberedFile("C:\\In"), "C:\\In\\2");
    write("In/2", "k=v\r\n");
    EXPECT_EQ(m_data.FreeNumberedFile("C:\\In"), "C:\\In\\3");
    // With 1 removed, the lowest gap is 1 again, even though 2 exists.
    std::remove(hostC("In/1").c_str());
    EXPECT_EQ(m_data.FreeNumberedFile("C:\\In"), "C:\\In\\1");
}

TEST_F(FreeNumberedFileTest, EmptyDirectoryNamesTheRootOfTheCurrentDrive)
{
    // An empty directory yields a name rooted at the current drive.
    EXPECT_EQ(m_data.FreeNumberedFile(""), "\\1");
}

TEST_F(FreeNumberedFileTest, ClaimTakesTheFreeNumberAndPassesOverOneTakenSinceItsTest)
{
    write("In/1", "k=v\r\n");
    // The listing misses the file another writer made a moment ago.
    testsupport::FaultFileSystem late(m_files);
    late.missNextListing();
    databank::Data data({m_drives, late, m_clock, m_environment, m_processes});

    // The listing misses In/1, so 1 looks free; the claim finds it taken, moves on to 2 and
    // creates it empty, leaving In/1 untouched.
    EXPECT_EQ(data.ClaimNumberedFile("C:\\In"), "C:\\In\\2");
    EXPECT_EQ(read("In/1"), "k=v\r\n");
    EXPECT_EQ(read("In/2"), "");
    EXPECT_EQ(data.ClaimNumberedFile("C:\\In"), "C:\\In\\3");
}

// With no input directory requests are named "\1", "\2", ...: each is claimed where Set writes
// it (under the program's directory), so nothing is left behind in the root of the current drive.
TEST_F(FreeNumberedFileTest, ARootedNameIsClaimedWhereSetWritesIt)
{
    // The rooted names land in Prog, not in the root of the drive.
    EXPECT_EQ(m_data.ClaimNumberedFile(""), "\\1");
    EXPECT_EQ(m_data.ClaimNumberedFile(""), "\\2");
    EXPECT_TRUE(exists("Prog/1"));
    EXPECT_TRUE(exists("Prog/2"));
    EXPECT_FALSE(exists("1"));
}

TEST_F(FreeNumberedFileTest, DriveThatIsNotReadyFails)
{
    // Drive Q is mapped to a host folder that does not exist.
    m_prefix.addDrive('Q', m_prefix.root() + "/absent", true);
    EXPECT_THROW(m_data.FreeNumberedFile("Q:\\In"), platform::Failure);
}

} // namespace
} // namespace databanktest

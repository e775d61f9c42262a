#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank_fixture.h"
#include "forwarding_file_system.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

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
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string dir = "Case" + std::to_string(i);
        for (const auto& file : c.files)
            write(dir + "/" + file, "k=v\r\n");
        const std::string windowsDir = "C:\\" + dir;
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
    std::remove(hostC("In/1").c_str());
    EXPECT_EQ(m_data.FreeNumberedFile("C:\\In"), "C:\\In\\1");
}

TEST_F(FreeNumberedFileTest, EmptyDirectoryNamesTheRootOfTheCurrentDrive)
{
    EXPECT_EQ(m_data.FreeNumberedFile(""), "\\1");
}

// A listing that misses the files made since a moment ago, as another writer's file made between
// the test of a number and its creation is missed.
class LateListingFileSystem : public ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        if (missNext) {
            missNext = false;
            return {};
        }
        return m_inner.listFiles(pattern);
    }
    bool missNext = true;
};

TEST_F(FreeNumberedFileTest, ClaimTakesTheFreeNumberAndPassesOverOneTakenSinceItsTest)
{
    write("In/1", "k=v\r\n");
    LateListingFileSystem late(m_files);
    databank::Data data({m_drives, late, m_clock, m_environment, m_processes});

    EXPECT_EQ(data.ClaimNumberedFile("C:\\In"), "C:\\In\\2");
    EXPECT_EQ(read("In/1"), "k=v\r\n");
    EXPECT_EQ(read("In/2"), "");
    EXPECT_EQ(data.ClaimNumberedFile("C:\\In"), "C:\\In\\3");
}

// With no input directory requests are named "\1", "\2", ...: each is claimed where Set writes
// it (under the program's directory), so nothing is left behind in the root of the current drive.
TEST_F(FreeNumberedFileTest, ARootedNameIsClaimedWhereSetWritesIt)
{
    EXPECT_EQ(m_data.ClaimNumberedFile(""), "\\1");
    EXPECT_EQ(m_data.ClaimNumberedFile(""), "\\2");
    EXPECT_TRUE(exists("Prog/1"));
    EXPECT_TRUE(exists("Prog/2"));
    EXPECT_FALSE(exists("1"));
}

TEST_F(FreeNumberedFileTest, DriveThatIsNotReadyFails)
{
    m_prefix.addDrive('Q', m_prefix.root() + "/absent", true);
    EXPECT_THROW(m_data.FreeNumberedFile("Q:\\In"), platform::Failure);
}

} // namespace
} // namespace databanktest

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <utime.h>

#include "databank_fixture.h"
#include "platform/failure.h"

namespace databanktest {
namespace {

class CreateDeleteTest : public DatabankTest
{
  protected:
    CreateDeleteTest() { write("Data/.keep", ""); }

    const std::string m_name = "C:\\Data\\bank";
    void fill(const std::string& bytes) const { write("Data/bank", bytes); }
    std::string content() const { return read("Data/bank"); }
    // Every name in the databank's directory, hidden ones too.
    std::vector<std::string> directory() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hostC("Data")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CreateDeleteTest, CreatesANewDatabankWithItsTwoMarkers)
{
    m_clock.set({2004, 12, 11, 22, 12, 5, 0});
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(content(), "INTERNAL FLAG = EXISTS!\r\nTDS = 22:12:05 12-11-2004\r\n");
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "EXISTS!");
    EXPECT_EQ(directory(), (std::vector<std::string>{".keep", "bank"}));
}

TEST_F(CreateDeleteTest, ExistingDatabankKeepsItsEntriesAndGainsTheMarkersItLacks)
{
    fill("a=1\r\nb=2\r\n");
    // The file's last change, 04.07.2003 09:08:07 in UTC, becomes its "TDS".
    setenv("TZ", "UTC0", 1);
    tzset();
    const utimbuf times{1057309687, 1057309687};
    ASSERT_EQ(utime(hostC("Data/bank").c_str(), &times), 0);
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
    fill("INTERNAL FLAG=DELETED!\r\nTDS=01.02.2003 04:05:06\r\n");
    m_data.CreateDatabank(m_name);
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "EXISTS!");
    EXPECT_EQ(m_data.Query(m_name, "TDS"), "01.02.2003 04:05:06");
}

// A file system on which the databank appears only after CreateDatabank looked for it, as when
// another program creates it in between.
class LateFileSystem : public platform::HostFileSystem
{
  public:
    using HostFileSystem::HostFileSystem;
    std::vector<std::string> listFiles(const std::string& pattern) override
    {
        if (m_hideFirstListing) {
            m_hideFirstListing = false;
            return {};
        }
        return HostFileSystem::listFiles(pattern);
    }
    bool m_hideFirstListing = false;
};

TEST_F(CreateDeleteTest, FileMadeByAnotherProgramMeanwhileIsNeverReplaced)
{
    LateFileSystem files{m_drives};
    databank::Data data{platform::Services{m_drives, files, m_clock, m_environment, m_processes}};
    data.ResolvePath(m_name);
    fill("TDS=01.02.2003 04:05:06\r\nTheirs=1\r\n");
    files.m_hideFirstListing = true;
    data.CreateDatabank(m_name);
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
    EXPECT_NO_THROW(m_data.DeleteDatabank(m_name));
}

TEST_F(CreateDeleteTest, UnrealDeleteOnlyMarksTheDatabank)
{
    fill("Unreal delete =  yes \r\nINTERNAL FLAG=EXISTS!\r\na=1\r\n");
    m_data.DeleteDatabank(m_name);
    ASSERT_TRUE(exists("Data/bank"));
    EXPECT_EQ(m_data.Query(m_name, "INTERNAL FLAG"), "DELETED!");
    EXPECT_EQ(m_data.Query(m_name, "a"), "1");
}

TEST_F(CreateDeleteTest, UnrealDeleteOtherThanYesDeletes)
{
    fill("Unreal delete=no\r\n");
    m_data.DeleteDatabank(m_name);
    EXPECT_FALSE(exists("Data/bank"));
}

} // namespace
} // namespace databanktest

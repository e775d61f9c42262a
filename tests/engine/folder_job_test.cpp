#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// node-a holds C:\src: two files and a nested folder.
class FolderJobTest : public EngineTest
{
  public:
    FolderJobTest()
    {
        writeHost(nodeA("src/a.txt"), "alpha");
        writeHost(nodeA("src/sub/b.txt"), "bravo!");
        writeHost(nodeA("src/sub/deeper/c.txt"), "charlie");
        writeHost(nodeA("src/empty/.keep"), "");
        setModified(nodeA("src/a.txt"), 1'700'000'000);
    }

    // Request 1, carried out; gives the message it was answered with ("" for none).
    std::string ask(testsupport::Entries entries)
    {
        write("mox/ret", "");
        entries.insert(entries.begin(), {"ReturnFile", "C:\\mox\\ret"});
        request("1", entries);
        pass();
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    // Every name below a host folder, "/"-joined, sorted.
    static std::vector<std::string> namesBelow(const std::string& hostFolder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
            names.push_back(fs::relative(entry.path(), hostFolder).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderJobTest, ANewFolderArrivesWholeWithItsTimes)
{
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\copy"},
                   {"moxAction", "Copy"}}),
              "");

    EXPECT_EQ(namesBelow(nodeA("copy")), namesBelow(nodeA("src")));
    EXPECT_EQ(readHost(nodeA("copy/sub/deeper/c.txt")), "charlie");
    EXPECT_EQ(modifiedOf(nodeA("copy/a.txt")), 1'700'000'000);
    EXPECT_EQ(namesBelow(nodeA("")).size(), 2 * namesBelow(nodeA("src")).size() + 3) << "no staging left";
}

} // namespace
} // namespace enginetest

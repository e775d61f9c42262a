#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_actions.h"
#include "engine/partial_files.h"
#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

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

    // Every file below a host folder by its "/"-joined path, with its bytes; folders as "<folder>".
    static std::map<std::string, std::string> treeOf(const std::string& hostFolder)
    {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
            const std::string path = fs::relative(entry.path(), hostFolder).generic_string();
            tree[path] = entry.is_directory() ? "<folder>" : readHost(entry.path().string());
        }
        return tree;
    }

    // The state of request 1 as the states file shows it once its throttle lets the engine write.
    protocol::RequestState stateOfRequest()
    {
        m_clock.advance(1);
        pass();
        const auto all = states().requests;
        // The latest of those the spool's number 1 had.
        const auto found = std::find_if(all.rbegin(), all.rend(),
                                        [](const protocol::RequestState& state) { return state.spoolNumber == "1"; });
        if (found == all.rend()) {
            ADD_FAILURE() << "no state of request 1";
            return {};
        }
        return *found;
    }

    // A second local node, node-b, keeping its drive C: in C:\cluster\node-b\c.
    std::string nodeB(const std::string& relative)
    {
        if (!exists("mox/nodes/node-b")) {
            write("mox/nodes/node-b", "Drive C=" + hostC("cluster/node-b/c") + "\r\n");
            write("cluster/node-b/c/.keep", "");
        }
        return hostC("cluster/node-b/c/" + relative);
    }

    static bool anyPartialIn(const std::vector<std::string>& names)
    {
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return engine::PartialFiles::isPartialName(fs::path(name).filename().string());
        });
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

TEST_F(FolderJobTest, SeveralSourcesGoIntoAFolderThatStandsUnderTheirOwnNames)
{
    writeHost(nodeA("dest/other.txt"), "stays");
    EXPECT_EQ(ask({{"FromName", "node-a"},
                   {"FromPath", "C:\\src\\a.txt"},
                   {"FromPath2", "C:\\src\\sub"},
                   {"FromPath3", "C:\\src\\empty"},
                   {"ToName", "node-a"},
                   {"ToPath", "C:\\dest"},
                   {"moxAction", "Copy"}}),
              "");

    EXPECT_EQ(treeOf(nodeA("dest")), (std::map<std::string, std::string>{{"a.txt", "alpha"},
                                                                         {"empty", "<folder>"},
                                                                         {"empty/.keep", ""},
                                                                         {"other.txt", "stays"},
                                                                         {"sub", "<folder>"},
                                                                         {"sub/b.txt", "bravo!"},
                                                                         {"sub/deeper", "<folder>"},
                                                                         {"sub/deeper/c.txt", "charlie"}}));
    const protocol::RequestState state = stateOfRequest();
    EXPECT_EQ(state.phase, protocol::RequestPhase::Done);
    ASSERT_TRUE(state.job);
    EXPECT_EQ(state.job->copied, 4u);
    EXPECT_EQ(state.job->identical + state.job->skipped + state.job->refused + state.job->failed, 0u);
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

// C:\p against C:\t\p, which holds an identical file, an older and a newer differing one and a file
// where the source has a folder; new.txt is new.
class FolderPlanTest : public FolderJobTest
{
  public:
    FolderPlanTest() { plant(); }

    // The fixture's files as they were, times included.
    void plant()
    {
        fs::remove_all(nodeA("t"));
        const auto both = [&](const std::string& path, const std::string& source, long long sourceTime,
                              const std::string& target, long long targetTime) {
            writeHost(nodeA("p/" + path), source);
            setModified(nodeA("p/" + path), sourceTime);
            writeHost(nodeA("t/p/" + path), target);
            setModified(nodeA("t/p/" + path), targetTime);
        };
        both("same.txt", "same", 1'600'000'000, "same", 1'600'000'000);
        both("older.txt", "new bytes", 1'600'000'000, "old", 1'500'000'000);
        both("newer.txt", "source", 1'600'000'000, "target's own", 1'700'000'000);
        writeHost(nodeA("p/clash/x.txt"), "under a folder");
        writeHost(nodeA("t/p/clash"), "a file");
        writeHost(nodeA("p/new.txt"), "fresh");
    }

    std::string copyWith(const std::string& overwrite)
    {
        testsupport::Entries entries{{"FromName", "node-a"}, {"FromPath", "C:\\p"},
                                     {"ToName", "node-a"},   {"ToPath", "C:\\t\\p"}};
        if (!overwrite.empty())
            entries.emplace_back("Overwrite", overwrite);
        entries.emplace_back("moxAction", "Copy");
        return ask(entries);
    }
};

TEST_F(FolderPlanTest, ConflictsWithoutAChoiceStopTheJobBeforeAnythingIsWritten)
{
    for (const std::string overwrite : {"", "No"}) {
        SCOPED_TRACE("Overwrite=" + overwrite);
        const auto before = treeOf(nodeA(""));
        const std::string message = copyWith(overwrite);

        EXPECT_EQ(treeOf(nodeA("")), before) << "nothing changed on disk";
        // What lies below a clashing folder has nowhere to go: a conflict too.
        EXPECT_NE(message.find("4 targets exist"), std::string::npos) << message;
        for (const char* name : {"p/older.txt", "p/newer.txt", "p/clash"})
            EXPECT_NE(message.find(name), std::string::npos) << name << ": " << message;
        EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
        const protocol::RequestState state = stateOfRequest();
        EXPECT_EQ(state.phase, protocol::RequestPhase::Failed);
        ASSERT_TRUE(state.job);
        EXPECT_EQ(state.job->conflicts, 4u);
        std::vector<std::string> named = state.job->firstConflicts;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{"p/clash", "p/clash/x.txt", "p/newer.txt", "p/older.txt"}));
        EXPECT_EQ(state.job->copied, 0u);
    }
}

TEST_F(FolderPlanTest, EachChoiceLeavesTheFilesItSays)
{
    const struct
    {
        std::string overwrite, older, newer;
        std::uint64_t copied, skipped;
    } cases[] = {
        {"Yes", "new bytes", "source", 3, 0},
        {"Skip", "old", "target's own", 1, 2},
        {"Older", "new bytes", "target's own", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Overwrite=" + c.overwrite);
        plant();
        const std::string message = copyWith(c.overwrite);

        EXPECT_EQ(readHost(nodeA("t/p/same.txt")), "same");
        EXPECT_EQ(readHost(nodeA("t/p/older.txt")), c.older);
        EXPECT_EQ(readHost(nodeA("t/p/newer.txt")), c.newer);
        EXPECT_EQ(readHost(nodeA("t/p/new.txt")), "fresh");
        EXPECT_EQ(readHost(nodeA("t/p/clash")), "a file") << "a clash is never replaced";
        EXPECT_FALSE(anyPartialIn(namesBelow(nodeA("t"))));
        const protocol::RequestState state = stateOfRequest();
        ASSERT_TRUE(state.job) << message;
        EXPECT_EQ(state.job->copied, c.copied) << message;
        EXPECT_EQ(state.job->identical, 1u) << message;
        EXPECT_EQ(state.job->skipped, c.skipped) << message;
        EXPECT_EQ(state.job->refused, 2u) << message << ": the folder and its file";
        EXPECT_EQ(state.job->failed, 0u) << message;
        EXPECT_NE(message.find("2 refused"), std::string::npos) << message;
    }
}

} // namespace
} // namespace enginetest

// Syncs between a folder of node-a and one of the test's SSH server, compared and carried out by the
// real engine through rclone. POSIX only, as the server is.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/compare_rows.h"
#include "protocol/request.h"
#include "remote_engine_fixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using protocol::CompareAction;
using protocol::CompareKind;

// node-a's C:\up beside C:\up of the machine node-s.
class SyncOnAMachineTest : public InProcessRemoteEngineTest
{
  public:
    void SetUp() override
    {
        InProcessRemoteEngineTest::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(nodeA("up"));
        fs::create_directories(served("up"));
        m_server->handOver(served(""));
    }

    void localFile(const std::string& relative, const std::string& bytes, long long time)
    {
        writeHost(nodeA("up/" + relative), bytes);
        setModified(nodeA("up/" + relative), time);
    }
    void remoteFile(const std::string& relative, const std::string& bytes, long long time)
    {
        writeHost(served("up/" + relative), bytes);
        setModified(served("up/" + relative), time);
        m_server->handOver(served(""));
    }

    // The engine's compare of both sides as they stand; gives its rows.
    std::vector<protocol::CompareRow> compare()
    {
        EXPECT_EQ(answer({{"FromName", "node-a"},
                          {"FromPath", "C:\\up"},
                          {"ToName", "node-s"},
                          {"ToPath", "C:\\up"},
                          {"moxAction", "Compare_Folders"}}),
                  "");
        const std::optional<protocol::CompareResult> result =
            protocol::readCompareResult(m_data, returnedValue("CompareFile"));
        EXPECT_TRUE(result);
        return result ? result->rows : std::vector<protocol::CompareRow>{};
    }

    // A sync of the two folders with rows, answered; gives the message it was answered with.
    std::string sync(std::vector<std::pair<CompareAction, std::string>> rows)
    {
        const std::vector<protocol::Request> requests = protocol::syncRequests(
            "C:\\mox\\ret", {"node-a", "C:\\up", "node-s", "C:\\up", protocol::OverwriteChoice::Replace, true,
                             std::move(rows)});
        EXPECT_EQ(requests.size(), 1u);
        std::vector<std::pair<std::string, std::string>> entries = protocol::requestEntries(requests.front());
        entries.erase(entries.begin()); // the ReturnFile, which answer names itself
        return answer(entries);
    }

    // Every entry below a host folder with its bytes and time; folders as "<folder>".
    static std::map<std::string, std::string> treeOf(const std::string& hostFolder)
    {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
            tree[fs::relative(entry.path(), hostFolder).generic_string()] =
                entry.is_directory() ? "<folder>"
                                     : readHost(entry.path().string()) + " @" +
                                           std::to_string(modifiedOf(entry.path().string()));
        return tree;
    }
};

// The rows the window starts with for a sync onto the machine, and the deletions of what only the
// machine has, carried out: compared again, both sides are the same.
TEST_F(SyncOnAMachineTest, ASyncOneWayLeavesBothSidesEqual)
{
    localFile("a.txt", "alpha, newer", 1'700'000'000);
    localFile("same.txt", "same", 1'650'000'000);
    localFile("sub/b.txt", "bravo", 1'700'000'100);
    localFile("sub/deeper/c.txt", "charlie", 1'700'000'200);
    fs::create_directories(nodeA("up/empty"));
    remoteFile("a.txt", "alpha", 1'600'000'000);
    remoteFile("same.txt", "same", 1'650'000'000);
    remoteFile("stale.txt", "stale", 1'600'000'000);
    remoteFile("gone/x.txt", "x", 1'600'000'000);

    std::vector<std::pair<CompareAction, std::string>> rows;
    for (const protocol::CompareRow& row : compare()) {
        const CompareAction action =
            row.kind == CompareKind::OnlyRight
                ? CompareAction::DeleteRight
                : protocol::defaultCompareAction(row.kind, protocol::SyncDirection::LeftToRight);
        if (action != CompareAction::Nothing)
            rows.emplace_back(action, row.path);
    }
    ASSERT_EQ(rows.size(), 9u);

    EXPECT_EQ(sync(rows), "");

    EXPECT_EQ(treeOf(served("up")), treeOf(nodeA("up")));
    for (const protocol::CompareRow& row : compare())
        EXPECT_EQ(row.kind, CompareKind::Identical) << row.path;
    EXPECT_EQ(namesWith(served("up"), "mox-part"), std::vector<std::string>{});
}

// The other way: files fetched from the machine into the local folder, what only the local folder
// holds deleted there.
TEST_F(SyncOnAMachineTest, ASyncLeftFetchesFromTheMachineAndDeletesHere)
{
    remoteFile("far/d.txt", "delta", 1'700'000'300);
    remoteFile("e.txt", "echo", 1'700'000'400);
    localFile("only-here.txt", "local", 1'600'000'000);
    compare();

    EXPECT_EQ(sync({{CompareAction::CopyLeft, "far"},
                    {CompareAction::CopyLeft, "far\\d.txt"},
                    {CompareAction::CopyLeft, "e.txt"},
                    {CompareAction::DeleteLeft, "only-here.txt"}}),
              "");

    EXPECT_EQ(treeOf(nodeA("up")), treeOf(served("up")));
    EXPECT_EQ(treeOf(nodeA("up")).count("e.txt"), 1u);
    EXPECT_EQ(namesWith(hostC("mox/mox-engine.staging"), ""), std::vector<std::string>{});
}

// A file edited on either side after the compare is left as it now is; the rest goes ahead.
TEST_F(SyncOnAMachineTest, AFileChangedBetweenCompareAndSyncIsRefusedAndLeftUntouched)
{
    localFile("a.txt", "alpha, newer", 1'700'000'000);
    localFile("b.txt", "bravo", 1'700'000'000);
    localFile("c.txt", "charlie", 1'700'000'000);
    remoteFile("a.txt", "alpha", 1'600'000'000);
    compare();
    remoteFile("a.txt", "alpha, edited on the machine", 1'710'000'000);
    localFile("b.txt", "bravo, edited here", 1'710'000'000);

    const std::string said = sync({{CompareAction::CopyRight, "a.txt"},
                                   {CompareAction::CopyRight, "b.txt"},
                                   {CompareAction::CopyRight, "c.txt"}});

    EXPECT_NE(said.find("2 rows left as they changed since the compare (a.txt, b.txt)"), std::string::npos)
        << said;
    EXPECT_EQ(treeOf(served("up")),
              (std::map<std::string, std::string>{{"a.txt", "alpha, edited on the machine @1710000000"},
                                                  {"c.txt", "charlie @1700000000"}}));
}

} // namespace
} // namespace enginetest

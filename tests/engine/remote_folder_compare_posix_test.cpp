// A folder on this host compared with one on the test's SFTP server, through the real link: POSIX
// only, as the server is.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/compare_rows.h"
#include "remote_engine_fixture.h"

namespace enginetest {
namespace {

// A fixed time in seconds; the files below differ from it by 1, 100 or 3600 seconds.
constexpr long long T = 1'700'000'000;

class RemoteFolderCompareTest : public InProcessRemoteEngineTest
{
  public:
    // Writes a file under node-a and sets its modification time, so the compare sees exact times.
    void local(const std::string& relative, const std::string& bytes, long long time)
    {
        writeHost(nodeA(relative), bytes);
        setModified(nodeA(relative), time);
    }
    void remote(const std::string& relative, const std::string& bytes, long long time)
    {
        writeHost(served(relative), bytes);
        setModified(served(relative), time);
    }
    // Compares node-a's C:\l with node-s's C:\d, contents included; recursive is "Yes" or "No".
    std::string compare(const std::string& recursive)
    {
        return answer({{"FromName", "node-a"},
                       {"FromPath", "C:\\l"},
                       {"ToName", "node-s"},
                       {"ToPath", "C:\\d"},
                       {"Recursive", recursive},
                       {"Contents", "Yes"},
                       {"moxAction", "Compare_Folders"}});
    }
    // Reads the compare file named in the answer and turns each row into "path kind"; if it cannot
    // be read, the EXPECT fails and no rows are given.
    std::vector<std::string> rows()
    {
        EXPECT_EQ(returnedValue("CompareNew"), "Yes");
        const std::optional<protocol::CompareResult> result =
            protocol::readCompareResult(m_data, returnedValue("CompareFile"));
        EXPECT_TRUE(result);
        std::vector<std::string> shown;
        for (const protocol::CompareRow& row : result ? result->rows : std::vector<protocol::CompareRow>{})
            shown.push_back(row.path + " " + protocol::compareKindName(row.kind));
        return shown;
    }
};

TEST_F(RemoteFolderCompareTest, LocalFolderAgainstAFolderOfTheMachine)
{
    local("l/same.txt", "alpha", T);
    remote("d/same.txt", "alpha", T);
    // The names differ only in case yet count as Identical, and the row shows the local name.
    local("l/Mixed.txt", "mixed", T);
    remote("d/mixed.txt", "mixed", T);
    local("l/newer.txt", "newer", T + 100);
    remote("d/newer.txt", "older", T);
    local("l/hour.txt", "shift", T);
    // Exactly 3600 seconds apart with the same bytes gives OneHour, not a newer side.
    remote("d/hour.txt", "shift", T + 3600);
    local("l/only.txt", "here", T);
    // A file only on the machine also brings its folders sub and sub\deep as OnlyRight rows, with
    // backslashes in their paths.
    remote("d/sub/deep/far.txt", "there", T);
    remote("d/size.txt", "longer", T);
    // 5 bytes against 6: SizeDiffers wins even though the left side is newer by a second.
    local("l/size.txt", "short", T + 1);
    // Same size and time, other bytes: the machine's bytes are not read.
    local("l/bytes.txt", "abcde", T);
    remote("d/bytes.txt", "abcdX", T);

    EXPECT_EQ(compare("Yes"), "");
    // Rows come in name order without regard to case, which places Mixed.txt between hour.txt and
    // newer.txt.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"bytes.txt Identical", "hour.txt OneHour", "Mixed.txt Identical",
                                        "newer.txt NewerLeft", "only.txt OnlyLeft", "same.txt Identical",
                                        "size.txt SizeDiffers", "sub OnlyRight", "sub\\deep OnlyRight",
                                        "sub\\deep\\far.txt OnlyRight"}));

    EXPECT_EQ(compare("No"), "");
    // Not recursive: sub is still listed, but nothing below it.
    EXPECT_EQ(rows().back(), "sub OnlyRight");
}

TEST_F(RemoteFolderCompareTest, MissingFolderOfTheMachineIsSaidAndWritesNoCompare)
{
    local("l/a.txt", "a", T);

    const std::string message = compare("Yes");

    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
    // An empty CompareNew shows that no compare result was written.
    EXPECT_EQ(returnedValue("CompareNew"), "");
}

} // namespace
} // namespace enginetest

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/partial_files.h"
#include "engine_fixture.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using testsupport::Call;

ino_t inodeOf(const std::string& hostPath)
{
    struct stat status
    {
    };
    return ::stat(hostPath.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Beside node-a (a folder node), node-b on machine-b (drive C: in /srv/b/c), played by a folder. The
// engine's staging and node-a lie on one file system, as a user's home and its folders mostly do.
class DownloadIntoNodeTest : public EngineTest
{
  public:
    DownloadIntoNodeTest()
    {
        m_remoteLink.addMachine("machine-b", hostC("machine-b"));
        write("mox/nodes/node-b", "Transport=sftp\r\nHost=machine-b\r\nUser=mox\r\n"
                                  "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/b/c\r\n");
        fs::create_directories(onB("in"));
        fs::create_directories(nodeA("in"));
        // The file as the link wrote it into staging, whatever name it has by the end.
        m_remoteLink.afterBlock = [this](const std::string& written) { m_fetched = inodeOf(written); };
    }

    std::string onB(const std::string& relative) const { return hostC("machine-b/srv/b/c/" + relative); }

    std::string download(const std::string& name, bool overwrite = false)
    {
        write("mox/ret", "");
        testsupport::Entries entries{{"ReturnFile", "C:\\mox\\ret"},
                                     {"FromName", "node-b"},
                                     {"FromPath", "C:\\in\\" + name},
                                     {"ToName", "node-a"},
                                     {"ToPath", "C:\\in\\" + name}};
        if (overwrite)
            entries.emplace_back("Overwrite", "Yes");
        entries.emplace_back("moxAction", "Copy");
        request("1", entries);
        pass();
        return returnedValue("MSGBOX_Text");
    }

    // What the partials record holds; "" before the engine first wrote it.
    std::string partialsRecord() const
    {
        return exists("mox/mox-engine.partials") ? read("mox/mox-engine.partials") : "";
    }
    // Counts the bytes written into files of the trees from now on.
    void countTreeWrites()
    {
        m_treeBytes = 0;
        m_faultyFiles.before(Call::TreeWrite, [this](const testsupport::CallSeen& call) {
            m_treeBytes += static_cast<std::int64_t>(call.bytes);
        });
    }

    ino_t m_fetched = 0;
    std::int64_t m_treeBytes = 0;
};

// The bytes the link fetched are the node's file: no second copy of them is written, where staging and
// the node share a file system; across file systems the file is copied as before. Either way the
// fetched bytes start on their way to disk while the link writes them, the target ends whole, with
// the source's time, and nothing temporary stays.
TEST_F(DownloadIntoNodeTest, AFetchedFileIsMovedIntoItsNodeWithoutASecondCopy)
{
    const std::string bytes(100000, 'd');
    const struct
    {
        const char* what;
        bool oneFileSystem;
        bool targetStands;
    } cases[] = {
        {"one file system, a new target", true, false},
        {"one file system, a target replaced", true, true},
        {"another file system, a new target", false, false},
        {"another file system, a target replaced", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHost(onB("in/big.bin"), bytes);
        setModified(onB("in/big.bin"), 1700000000);
        fs::remove(nodeA("in/big.bin"));
        if (c.targetStands)
            writeHost(nodeA("in/big.bin"), "older");
        m_faultyFiles.refuseMovesIn(!c.oneFileSystem);
        countTreeWrites();
        m_faultyFiles.resetCounts();

        EXPECT_EQ(download("big.bin", c.targetStands), "");
        m_faultyFiles.refuseMovesIn(false);
        EXPECT_EQ(readHost(nodeA("in/big.bin")), bytes);
        EXPECT_EQ(modifiedOf(nodeA("in/big.bin")), 1700000000);
        EXPECT_GT(m_faultyFiles.count(Call::TreeStartFlush), 0)
            << "the fetched bytes wait for the flush at the end";
        if (c.oneFileSystem) {
            EXPECT_EQ(m_treeBytes, 0) << "written again after the fetch";
            EXPECT_EQ(inodeOf(nodeA("in/big.bin")), m_fetched) << "not the file fetched";
        } else {
            EXPECT_EQ(m_treeBytes, static_cast<std::int64_t>(bytes.size()));
        }
        for (const std::string& name : testsupport::namesIn(nodeA("in")))
            EXPECT_FALSE(engine::PartialFiles::isPartialName(name)) << name;
        EXPECT_EQ(testsupport::namesIn(m_drives.toHost("C:\\mox\\mox-engine.staging")).size(), 0u);
        EXPECT_EQ(partialsRecord(), "");
    }
}

// The partial name the fetched file moves to is in the partials record before anything stands
// there, so that a crash at any moment leaves nothing the next start does not remove; the move never
// goes over anything standing at that name.
TEST_F(DownloadIntoNodeTest, ThePartialIsRecordedBeforeTheFileIsMovedToIt)
{
    writeHost(onB("in/a.txt"), "from the machine");
    const std::string firstPartial = engine::PartialFiles::partialName("a.txt", 0);
    writeHost(nodeA("in/" + firstPartial), "left by an engine killed before");
    std::vector<std::string> seen;
    m_faultyFiles.before(Call::TreeMoveInFrom, [&](const testsupport::CallSeen& call) {
        const std::string partial = call.treePath.back();
        const std::string record = partialsRecord();
        seen.push_back(partial + (record.find(partial) != std::string::npos ? " recorded" : " not recorded"));
    });

    EXPECT_EQ(download("a.txt"), "");
    m_faultyFiles.before(Call::TreeMoveInFrom, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{firstPartial + " recorded",
                                              engine::PartialFiles::partialName("a.txt", 1) + " recorded"}));
    EXPECT_EQ(readHost(nodeA("in/a.txt")), "from the machine");
    EXPECT_EQ(readHost(nodeA("in/" + firstPartial)), "left by an engine killed before");
    EXPECT_EQ(partialsRecord(), "");
}

// A target made while the file was fetched stays as it is without "Overwrite", and the fetched file
// goes: nothing is left in the node or in the record.
TEST_F(DownloadIntoNodeTest, ATargetMadeDuringTheFetchIsKept)
{
    writeHost(onB("in/a.txt"), "from the machine");
    m_remoteLink.beforeCall = [&](const testsupport::FakeRemoteLink::Call& call) {
        if (call.name == "copy")
            writeHost(nodeA("in/a.txt"), "made meanwhile");
    };
    const std::string text = download("a.txt");
    m_remoteLink.beforeCall = nullptr;
    EXPECT_NE(text.find("exists; nothing was changed"), std::string::npos) << text;
    EXPECT_EQ(readHost(nodeA("in/a.txt")), "made meanwhile");
    EXPECT_EQ(testsupport::namesIn(nodeA("in")), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(partialsRecord(), "");
}

} // namespace
} // namespace enginetest

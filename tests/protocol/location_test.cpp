/*
 * Checks how both programs read the location. classifyNodeFile sorts the names found in the
 * cluster-nodes directory, and each reader returns one key of FileLoc. The local description is
 * read from the settings databank that FileLoc names.
 */
#include <string>

#include <gtest/gtest.h>

#include "protocol/location.h"
#include "tests/engine_link/databank_fixture.h"

namespace {

using protocol::NodeFileKind;

class LocationTest : public DatabankFixture
{
};

// Both programs tell nodes from the other files of the cluster-nodes directory by this.
TEST(NodeFileTest, OnlyNamesOtherThanBlanksTheDircheckFileAndTheLocalNodeFileAreNodes)
{
    const std::pair<const char*, NodeFileKind> cases[] = {
        {"", NodeFileKind::Blank},
        {"   ", NodeFileKind::Blank},
        {"OLMCREATE.DIR", NodeFileKind::DirCheck},
        {" olmcreate.dir ", NodeFileKind::DirCheck},
        {"0.0.0.0", NodeFileKind::LocalNode},
        {" 0.0.0.0", NodeFileKind::LocalNode},
        {"node-a", NodeFileKind::Node},
        {"OLMCREATE.DIR2", NodeFileKind::Node},
        {"0.0.0.1", NodeFileKind::Node},
        {"\t", NodeFileKind::Node}, // only the blank is trimmed
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_EQ(protocol::classifyNodeFile(name), kind);
    }
}

TEST_F(LocationTest, EachReaderGivesItsKeyOfTheLocationDatabank)
{
    // OLMK Settings names C:\settings, the databank written next.
    write("FileLoc", "VORN_MOX_Input=C:\\In\r\nVORN_MOX_Return=C:\\ret\r\nVORN_MOX_DRLS=/bin/true\r\n"
                     "OLMK Settings=C:\\settings\r\nOLMK Cluster Nodes=C:\\nodes\r\n");
    write("settings", "Describtion=Desk One\r\n");

    EXPECT_EQ(protocol::inputDirectory(data), "C:\\In");
    EXPECT_EQ(protocol::returnDatabank(data), "C:\\ret");
    EXPECT_EQ(protocol::listingCommand(data), "/bin/true");
    EXPECT_EQ(protocol::clusterNodesDirectory(data), "C:\\nodes");
    EXPECT_EQ(protocol::localDescription(data, protocol::clusterSettings(data)), "Desk One");
}

} // namespace

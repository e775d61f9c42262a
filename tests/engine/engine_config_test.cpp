#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_config.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using EngineConfigTest = EngineTest;

// A bad value in the cluster settings, which the whole cluster shares, does not keep the engine from
// starting: it runs with the default and says why. The free space reserve is read beside the number
// of transfers, in MB.
TEST_F(EngineConfigTest, TransfersAtOnceAndTheFreeSpaceReserveComeFromTheClusterSettings)
{
    const struct
    {
        const char* line; // of the cluster settings, after its Describtion
        int transfers;
        std::uint64_t reserveMB;
        std::string warning; // a piece of it; empty for none
    } cases[] = {
        {"", 4, 256, ""},
        {"Transfers At Once=8\r\n", 8, 256, ""},
        {" transfers at once = 1 \r\n", 1, 256, ""},
        {"TRANSFERS AT ONCE=32\r\n", 32, 256, ""},
        {"Transfers At Once=\r\n", 4, 256, ""},
        {"Transfers At Once=0\r\n", 4, 256,
         "the cluster settings C:\\mox\\settings give the bad Transfers At Once 0 (a number from 1 to 32); 4 "
         "are used"},
        {"Transfers At Once=33\r\n", 4, 256, "the bad Transfers At Once 33"},
        {"Transfers At Once=four\r\n", 4, 256, "the bad Transfers At Once four"},
        {"Transfers At Once=2.5\r\n", 4, 256, "the bad Transfers At Once 2.5"},
        {"Transfers At Once=-3\r\n", 4, 256, "the bad Transfers At Once -3"},
        {"Transfers At Once=2\r\nFree Space Reserve MB=1024\r\n", 2, 1024, ""},
        {" free space reserve mb = 0 \r\n", 4, 0, ""},
        {"FREE SPACE RESERVE MB=1048576\r\n", 4, 1048576, ""},
        {"Free Space Reserve MB=\r\n", 4, 256, ""},
        {"Transfers At Once=2\r\nFree Space Reserve MB=1048577\r\n", 2, 256,
         "the cluster settings C:\\mox\\settings give the bad Free Space Reserve MB 1048577 (a whole number "
         "from 0 to 1048576); 256 are used"},
        {"Free Space Reserve MB=00000000001\r\n", 4, 256, "the bad Free Space Reserve MB 00000000001"},
        {"Free Space Reserve MB=-1\r\n", 4, 256, "the bad Free Space Reserve MB -1"},
        {"Free Space Reserve MB=1.5\r\n", 4, 256, "the bad Free Space Reserve MB 1.5"},
        {"Free Space Reserve MB=1 GB\r\n", 4, 256, "the bad Free Space Reserve MB 1 GB"},
        {"Free Space Reserve MB=99999999999999999999999\r\n", 4, 256, "the bad Free Space Reserve MB 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        write("mox/settings", std::string("Describtion=local-pc\r\n") + c.line);
        // A databank of its own per case, so that no value read before is taken from its cache.
        databank::Data data(platform::Services{m_drives, m_files, m_clock, m_environment, m_processes});
        const engine::EngineConfig config = engine::readEngineConfig(data);
        EXPECT_EQ(config.localDescription, "local-pc");
        EXPECT_EQ(config.transfersAtOnce, c.transfers);
        EXPECT_EQ(config.freeSpaceReserveMB, c.reserveMB);
        EXPECT_EQ(config.freeSpaceReserveBytes(), c.reserveMB << 20);
        if (c.warning.empty()) {
            EXPECT_EQ(config.settingsWarnings, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(config.settingsWarnings.size(), 1u);
        EXPECT_NE(config.settingsWarnings[0].find(c.warning), std::string::npos)
            << config.settingsWarnings[0];
    }
}

} // namespace
} // namespace enginetest

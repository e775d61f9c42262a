#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_config.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

class EngineConfigTest : public EngineTest
{
  public:
    // The configuration read with line in the cluster settings after its Describtion.
    engine::EngineConfig configWith(const std::string& line)
    {
        write("mox/settings", "Describtion=local-pc\r\n" + line);
        // A databank of its own per case, so that no value read before is taken from its cache.
        databank::Data data(platform::Services{m_drives, m_files, m_clock, m_environment, m_processes});
        return engine::readEngineConfig(data);
    }
};

// The one warning a bad value gives holds warning; none is given when warning is empty.
void expectWarning(const engine::EngineConfig& config, const std::string& warning)
{
    if (warning.empty()) {
        EXPECT_EQ(config.settingsWarnings, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(config.settingsWarnings.size(), 1u);
    EXPECT_NE(config.settingsWarnings[0].find(warning), std::string::npos) << config.settingsWarnings[0];
}

// A bad value in the cluster settings, which the whole cluster shares, does not keep the engine from
// starting: it runs with the default and says why.
TEST_F(EngineConfigTest, TransfersAtOnceComesFromTheClusterSettings)
{
    const struct
    {
        const char* line; // of the cluster settings, after its Describtion
        int transfers;
        std::string warning; // a piece of it; empty for none
    } cases[] = {
        {"", 4, ""},
        {"Transfers At Once=8\r\n", 8, ""},
        {" transfers at once = 1 \r\n", 1, ""},
        {"TRANSFERS AT ONCE=32\r\n", 32, ""},
        {"Transfers At Once=\r\n", 4, ""},
        {"Transfers At Once=0\r\n", 4,
         "the cluster settings C:\\mox\\settings give the bad Transfers At Once 0 (a number from 1 to 32); 4 "
         "are used"},
        {"Transfers At Once=33\r\n", 4, "the bad Transfers At Once 33"},
        {"Transfers At Once=four\r\n", 4, "the bad Transfers At Once four"},
        {"Transfers At Once=2.5\r\n", 4, "the bad Transfers At Once 2.5"},
        {"Transfers At Once=-3\r\n", 4, "the bad Transfers At Once -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const engine::EngineConfig config = configWith(c.line);
        EXPECT_EQ(config.localDescription, "local-pc");
        EXPECT_EQ(config.transfersAtOnce, c.transfers);
        expectWarning(config, c.warning);
    }
}

// How long a remote transfer may stand still: a bad value is passed over as a bad Transfers At Once is.
TEST_F(EngineConfigTest, NoProgressSecondsComesFromTheClusterSettings)
{
    const struct
    {
        const char* line;
        int seconds;
        std::string warning;
    } cases[] = {
        {"", 60, ""},
        {"No Progress Seconds=5\r\n", 5, ""},
        {" no progress seconds = 3600 \r\n", 3600, ""},
        {"No Progress Seconds=120\r\n", 120, ""},
        {"No Progress Seconds=\r\n", 60, ""},
        {"No Progress Seconds=4\r\n", 60,
         "the cluster settings C:\\mox\\settings give the bad No Progress Seconds 4 (a number from 5 to "
         "3600); 60 are used"},
        {"No Progress Seconds=3601\r\n", 60, "the bad No Progress Seconds 3601"},
        {"No Progress Seconds=00060\r\n", 60, "the bad No Progress Seconds 00060"},
        {"No Progress Seconds=1e3\r\n", 60, "the bad No Progress Seconds 1e3"},
        {"No Progress Seconds=-60\r\n", 60, "the bad No Progress Seconds -60"},
        {"No Progress Seconds=9999999999999\r\n", 60, "the bad No Progress Seconds 9999999999999"},
        {"Transfers At Once=0\r\nNo Progress Seconds=30\r\n", 30, "the bad Transfers At Once 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const engine::EngineConfig config = configWith(c.line);
        EXPECT_EQ(config.noProgressSeconds, c.seconds);
        expectWarning(config, c.warning);
    }
}

} // namespace
} // namespace enginetest

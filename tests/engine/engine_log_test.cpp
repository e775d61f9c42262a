#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine_log.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"
#include "tests/support/log_rollover.h"

namespace {

class EngineLogTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    testsupport::FakeClock m_clock{{2004, 12, 11, 22, 24, 5, 0}};
    std::ostringstream m_errors;
};

// Each line is "2004-12-11 22:24:05 " and its text and a line end: 26 bytes for "line1", so a bound
// of 60 bytes takes two lines and the third starts a new file.
TEST_F(EngineLogTest, ALogAtItsBoundRollsOverKeepingOneOlderFile)
{
    const auto line = [](char number) { return std::string("2004-12-11 22:24:05 line") + number + "\n"; };
    for (const testsupport::RollOverCase& c : testsupport::TwoLineLogCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(hostC("mox-engine.log"));
        std::filesystem::remove(hostC("mox-engine.log.1"));
        engine::EngineLog log(m_files, m_clock, "C:\\mox-engine.log", m_errors, 60);
        for (int n = 1; n <= c.lines; ++n)
            log.write("line" + std::to_string(n));

        EXPECT_EQ(read("mox-engine.log"), testsupport::numberedLines(c.current, line));
        if (std::string(c.older) == "-")
            EXPECT_FALSE(exists("mox-engine.log.1"));
        else
            EXPECT_EQ(read("mox-engine.log.1"), testsupport::numberedLines(c.older, line));
        EXPECT_FALSE(exists("mox-engine.log.2"));
    }
}

} // namespace

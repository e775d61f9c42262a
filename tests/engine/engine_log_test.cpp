#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine_log.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

namespace {

class EngineLogTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    testsupport::FakeClock m_clock{{2004, 12, 11, 22, 24, 5, 0}};
    std::ostringstream m_errors;
};

// Each line is "2004-12-11 22:24:05 " and its text and a line end: 20 + 5 + 1 = 26 bytes for "line1".
TEST_F(EngineLogTest, ALogAtItsBoundRollsOverKeepingOneOlderFile)
{
    struct Case
    {
        const char* what;
        int lines;           // "line1", "line2", ... written in turn
        const char* current; // the lines the log holds, by number
        const char* older;   // the lines mox-engine.log.1 holds; "-": none
    };
    // A bound of 60 bytes takes two lines; the third starts a new file.
    const Case cases[] = {
        {"within the bound", 2, "12", "-"},
        {"one past", 3, "3", "12"},
        {"twice over: only one older file", 5, "5", "34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(hostC("mox-engine.log"));
        std::filesystem::remove(hostC("mox-engine.log.1"));
        engine::EngineLog log(m_files, m_clock, "C:\\mox-engine.log", m_errors, 60);
        for (int line = 1; line <= c.lines; ++line)
            log.write("line" + std::to_string(line));
        const auto linesOf = [](const std::string& numbers) {
            std::string text;
            for (char number : numbers)
                text += std::string("2004-12-11 22:24:05 line") + number + "\n";
            return text;
        };
        EXPECT_EQ(read("mox-engine.log"), linesOf(c.current));
        if (std::string(c.older) == "-")
            EXPECT_FALSE(exists("mox-engine.log.1"));
        else
            EXPECT_EQ(read("mox-engine.log.1"), linesOf(c.older));
        EXPECT_FALSE(exists("mox-engine.log.2"));
    }
}

} // namespace

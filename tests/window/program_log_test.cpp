#include <cstdint>
#include <limits>
#include <string>

#include "platform/failure.h"
#include "tests/support/window_fixture.h"
#include "window/program_log.h"

namespace {

class ProgramLogTest : public windowtest::WindowTest
{
};

TEST_F(ProgramLogTest, EachWriteIsOneLineEndedByCrLf)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\Prog");

    log.write("MOX return file: C:\\r");
    log.write("");
    log.write("3 - Current serial number: " + window::ProgramLog::number(1));

    EXPECT_EQ(read("Prog/MOXDESK.LOG"), "MOX return file: C:\\r\r\n\r\n3 - Current serial number:  1 \r\n");
}

TEST_F(ProgramLogTest, OpeningReplacesAnEarlierLogAndHoldsAFileNumber)
{
    write("Prog/MOXDESK.LOG", "an earlier run\r\n");
    window::ProgramLog log;

    log.open(m_files, "C:\\Prog");

    EXPECT_EQ(read("Prog/MOXDESK.LOG"), "");
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 2);
}

TEST_F(ProgramLogTest, ADrivesRootHoldsTheLogWithoutADoubledBackslash)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\");
    log.write("x");

    EXPECT_EQ(read("MOXDESK.LOG"), "x\r\n");
}

TEST_F(ProgramLogTest, WritesToALogThatCouldNotBeOpenedAreSkipped)
{
    window::ProgramLog log;
    EXPECT_THROW(log.open(m_files, "C:\\Missing"), platform::Failure);

    log.write("nothing");

    EXPECT_FALSE(exists("Missing/MOXDESK.LOG"));
    EXPECT_EQ(m_files.fileNumbers().lowestFree(), 1);
}

// A line may quote a text from outside of any length (a message, a databank value): the log keeps its
// start and says that it was cut.
TEST_F(ProgramLogTest, LongLineIsCutSayingSo)
{
    window::ProgramLog log;
    log.open(m_files, "C:\\Prog");

    log.write("2.5 - Constructed message: [" + std::string(100'000, 'x') + "]");
    log.write("next");

    const std::string written = read("Prog/MOXDESK.LOG");
    EXPECT_EQ(written.rfind("2.5 - Constructed message: [xxx", 0), 0u);
    EXPECT_LT(written.size(), window::ProgramLog::MaxLineBytes + 100);
    EXPECT_TRUE(written.ends_with("x [line cut, 100029 bytes in all]\r\nnext\r\n")) << written.substr(8000);
}

TEST(ProgramLogNumber, HasTheSignsPlaceBeforeAndOneBlankAfter)
{
    EXPECT_EQ(window::ProgramLog::number(0), " 0 ");
    EXPECT_EQ(window::ProgramLog::number(7), " 7 ");
    EXPECT_EQ(window::ProgramLog::number(32767), " 32767 ");
    EXPECT_EQ(window::ProgramLog::number(-3), "-3 ");
    EXPECT_EQ(window::ProgramLog::number(std::numeric_limits<std::int32_t>::min()), "-2147483648 ");
}

} // namespace

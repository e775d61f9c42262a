/*
 * Tests startListingCommand, which takes the command line stored under VORN_MOX_DRLS in FileLoc
 * and starts it with a path. A recording ProcessStarter shows that the command and the path are
 * handed over as a separate pair, and that nothing starts without a stored command. The fixture's
 * real starter shows that a missing program throws platform::Failure. It also shows, through a
 * shell script that records its arguments, that paths full of shell syntax arrive as one untouched
 * argument.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "databank_fixture.h"
#include "engine_link/request.h"

namespace {

// The started program runs on its own; waits until it has done its part, or gives up after a while.
bool waitFor(const std::function<bool()>& done)
{
    // Up to 2000 looks 10 ms apart, about 20 seconds, then one last look, so a late finish is
    // still seen.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Records each start instead of running anything, so a test can see exactly what would have been
// launched.
class RecordingStarter : public platform::ProcessStarter
{
  public:
    void start(const std::string& commandLine, const std::string& argument) override
    {
        started.emplace_back(commandLine, argument);
    }

    std::vector<std::pair<std::string, std::string>> started;
};

class ListingCommandTest : public DatabankFixture
{
  protected:
    void configure(const std::string& command)
    {
        // FileLoc is written whole with CR LF line ends, keeping the Temporary path entry beside
        // the command.
        write("FileLoc", "Temporary path=C:\\Prog\r\nVORN_MOX_DRLS=" + command + "\r\n");
    }
};

TEST_F(ListingCommandTest, CommandGetsThePathAsItsLastArgument)
{
    RecordingStarter starter;
    // Services built from the fixture's parts with this starter in place of the real one; the Data
    // object reads its settings through them.
    platform::Services recorded{m_drives, files, clock, environment, starter};
    databank::Data link{recorded};
    configure("lister --node x");

    engine_link::startListingCommand(link, "C:\\data\\logs");

    using Started = std::vector<std::pair<std::string, std::string>>;
    // The stored command and the path stay separate: the path is never joined onto the command
    // line.
    EXPECT_EQ(starter.started, (Started{{"lister --node x", "C:\\data\\logs"}}));
}

TEST_F(ListingCommandTest, NoCommandStartsNothing)
{
    RecordingStarter starter;
    platform::Services recorded{m_drives, files, clock, environment, starter};
    databank::Data link{recorded};

    engine_link::startListingCommand(link, "C:\\data");

    EXPECT_TRUE(starter.started.empty());
}

TEST_F(ListingCommandTest, CommandThatCannotBeStartedFails)
{
    // The program path lies in the test's own root and does not exist, and the fixture's data
    // starts real processes, so the start fails.
    configure(m_prefix.root() + "/no-such-lister");

    EXPECT_THROW(engine_link::startListingCommand(data, "C:\\data"), platform::Failure);
}

// The stored command line is in Windows form, its program a path of the drive map. The path
// reaches the real command as one argument, whatever it holds, and no shell sees it.
TEST_F(ListingCommandTest, PathIsOneArgumentAndNeverACommand)
{
    // The script sits at the host path for C:\MOX\drls.exe; the stored command names it in
    // capitals and must still resolve to this file.
    const std::string script = hostC("MOX/drls.exe");
    const std::string output = m_prefix.root() + "/arguments";
    const std::string pwned = m_prefix.root() + "/pwned";
    // The script writes the argument count and each argument followed by "|" to a .part file, then
    // renames it. The output file therefore appears only once it is complete.
    m_prefix.writeFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + output + ".part\"\nmv \"" +
                                   output + ".part\" \"" + output + "\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    // The quoted "node a" must reach the program as one argument.
    configure("C:\\MOX\\DRLS.EXE --node \"node a\"");

    // The first three would create the marker if any shell read them. The last holds doubled
    // blanks, quotes, backslashes and non-ASCII bytes.
    const std::string directories[] = {"C:\\x; touch " + pwned, "C:\\$(touch " + pwned + ")",
                                       "C:\\`touch " + pwned + "` | touch " + pwned,
                                       "C:\\a  b\\\"q\" 'r' \\\xc3\xbc"};
    for (const std::string& directory : directories) {
        SCOPED_TRACE(directory);
        // The previous directory's output is removed first, so waitFor sees only this run's file.
        std::filesystem::remove(output);

        engine_link::startListingCommand(data, directory);

        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(output); }));
        // The count of 3 is --node, "node a" and the directory, with the directory last and
        // unchanged.
        EXPECT_EQ(m_prefix.readFile(output), "3|--node|node a|" + directory + "|");
        EXPECT_FALSE(std::filesystem::exists(pwned));
    }
}

} // namespace

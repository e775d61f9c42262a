/*
 * Runs scripts/demo.sh with its own temporary bin directory first on PATH and MOXDESK_BUILD_DIR
 * pointing into the same temporary root. The fixture writes each program as an executable shell
 * script. One test checks that the demo's exit status is the window's and that an engine still
 * running is gone afterwards; the other reads the cmake --build call the demo made.
 */
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/temp_prefix.h"

namespace {

// scripts/demo.sh over fakes: cmake records what it is asked, dpkg-query finds every package
// installed, and the engine and the window are small scripts whose ends the test chooses. The demo
// location is made for real.
class DemoScriptTest : public ::testing::Test
{
  protected:
    // The PATH programs are written before any test body runs; the engine and the window are
    // written by each test.
    DemoScriptTest()
    {
        program("bin/dpkg-query", "printf 'install ok installed'\n");
        // Each cmake call appends its arguments as one line to cmake.log, which the second test
        // reads.
        program("bin/cmake", "echo \"$*\" >> '" + root() + "/cmake.log'\n");
    }

    const std::string& root() const { return m_temporary.root(); }

    void program(const std::string& relative, const std::string& body) const
    {
        const std::string path = root() + "/" + relative;
        testsupport::TempPrefix::writeFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    // The demo's exit status.
    int runDemo() const
    {
        // MOXDESK_SOURCE_DIR is a string literal joined at compile time with the literals around
        // it.
        const std::string command = "PATH='" + root() + "/bin':\"$PATH\" MOXDESK_BUILD_DIR='" + root() +
                                    "/build' '" MOXDESK_SOURCE_DIR "/scripts/demo.sh' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status; a demo killed by a signal yields -1, which matches no
        // case's windowStatus.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testsupport::TempPrefix m_temporary;
};

TEST_F(DemoScriptTest, EndsWithTheWindowsStatusWhetherTheEngineEndedOrIsStopped)
{
    struct Case
    {
        const char* what;
        bool engineRuns; // until stopped; else it ends at once, before the window closes
        int windowStatus;
    };
    const Case cases[] = {
        {"engine ended, window ends well", false, 0},
        {"engine ended, window fails", false, 3},
        {"engine runs, window ends well", true, 0},
        {"engine runs, window fails", true, 5},
    };
    const std::string pidFile = root() + "/engine.pid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(pidFile);
        program("build/engine/mox-engine",
                c.engineRuns ? "echo $$ > '" + pidFile + "'\nexec sleep 60\n" : "exit 0\n");
        // The window lasts 0.3 s, so an engine that ends at once has already ended before the
        // window closes.
        program("build/app/moxdesk", "sleep 0.3\nexit " + std::to_string(c.windowStatus) + "\n");

        EXPECT_EQ(runDemo(), c.windowStatus);
        if (c.engineRuns) {
            ASSERT_TRUE(std::filesystem::exists(pidFile));
            const int engine = std::stoi(testsupport::TempPrefix::readFile(pidFile));
            // Signal 0 sends nothing and only tests whether the process exists; a nonzero result
            // means it is gone.
            EXPECT_NE(::kill(engine, 0), 0) << "the engine still runs";
        }
    }
}

TEST_F(DemoScriptTest, BuildsTheDatabankToolBesideTheWindowAndTheEngine)
{
    program("build/engine/mox-engine", "exit 0\n");
    program("build/app/moxdesk", "exit 0\n");

    // The demo's exit status is ignored here; only what cmake was asked matters.
    runDemo();

    const std::string log = testsupport::TempPrefix::readFile(root() + "/cmake.log");
    const auto build = log.find("--build");
    ASSERT_NE(build, std::string::npos) << log;
    // The line runs from --build to the next newline; if none follows, the npos arithmetic makes
    // the count large, and substr clamps it to the end of the log.
    const std::string line = log.substr(build, log.find('\n', build) - build);
    // A blank is appended to the line and each target is sought with a blank on either side, so a
    // name matches only as a whole word, even when it is the last word on the line.
    for (const char* target : {" moxdesk", " mox-engine", " databank"})
        EXPECT_NE((line + " ").find(std::string(target) + " "), std::string::npos)
            << target << " in " << line;
}

} // namespace

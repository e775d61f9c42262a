#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/process_starter.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using platform::Failure;
using platform::FailureKind;
using platform::splitCommandLine;
using testsupport::TempPrefix;

namespace {

struct SplitCase
{
    const char* commandLine;
    std::vector<std::string> words;
};

TEST(SplitCommandLine, QuotesGroupAndBackslashesEscape)
{
    const std::vector<SplitCase> cases = {
        {"a b  c", {"a", "b", "c"}},
        {"  \ta\t", {"a"}},
        {"", {}},
        {"\"a b\" c", {"a b", "c"}},
        {"'a \"b' c", {"a \"b", "c"}},
        {"a\\ b", {"a b"}},
        {"\"a\\\"b\"", {"a\"b"}},
        {"'a\\b'", {"a\\b"}},
        {"\"\" x", {"", "x"}},
        {"a\"\"b 'c'd", {"ab", "cd"}},
        {"$(x) `y` ;", {"$(x)", "`y`", ";"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(splitCommandLine(c.commandLine), c.words) << c.commandLine;
}

TEST(SplitCommandLine, UnbalancedQuotesAreRejected)
{
    for (const char* commandLine : {"\"a", "a 'b", "'a\"", "\"a\\\""}) {
        try {
            splitCommandLine(commandLine);
            ADD_FAILURE() << commandLine;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::InvalidArgument) << commandLine;
        }
    }
}

bool waitForFile(const std::string& path)
{
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

TEST(HostProcessStarter, TheArgumentArrivesAsOneWordAndNothingElseRuns)
{
    TempPrefix temp;
    const std::string pwned = temp.root() + "/pwned";
    const std::vector<std::string> arguments = {
        "x; touch " + pwned,
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "a b \"c' d\\e | touch " + pwned,
        "C:\\dir with space\\x\nnext line",
        "-n",
        "",
    };
    platform::HostProcessStarter starter;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string out = temp.root() + "/out" + std::to_string(i);
        // The script writes its first argument to a side file and renames it, so the file appears whole.
        starter.start("/bin/sh -c 'printf %s \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"' '" + out + "'",
                      arguments[i]);
        ASSERT_TRUE(waitForFile(out)) << i;
        EXPECT_EQ(TempPrefix::readFile(out), arguments[i]) << i;
    }
    EXPECT_FALSE(fs::exists(pwned));
}

TEST(HostProcessStarter, ProgramsThatCannotStartFail)
{
    TempPrefix temp;
    TempPrefix::writeFile(temp.root() + "/not-executable", "#!/bin/sh\n");
    platform::HostProcessStarter starter;
    const std::vector<std::pair<std::string, FailureKind>> cases = {
        {"", FailureKind::InvalidArgument},
        {"   ", FailureKind::InvalidArgument},
        {"'/bin/true", FailureKind::InvalidArgument},
        {temp.root() + "/missing-program -x", FailureKind::NotFound},
        {"no-such-program-anywhere", FailureKind::NotFound},
        {temp.root() + "/not-executable", FailureKind::AccessDenied},
    };
    for (const auto& [commandLine, kind] : cases) {
        try {
            starter.start(commandLine, "C:\\x");
            ADD_FAILURE() << commandLine;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), kind) << commandLine << ": " << failure.what();
        }
    }
}

std::set<std::string> childrenOfThisProcess()
{
    std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::set<std::string> children;
    for (std::string pid; in >> pid;)
        children.insert(pid);
    return children;
}

bool isZombie(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(HostProcessStarter, EndedProgramsDoNotStayAsZombies)
{
    if (!fs::exists("/proc/self/task/" + std::to_string(getpid()) + "/children"))
        GTEST_SKIP() << "the kernel does not list children";
    const std::set<std::string> before = childrenOfThisProcess();
    platform::HostProcessStarter starter;
    for (int i = 0; i < 5; ++i)
        starter.start("/bin/true", "x");

    auto startedChildren = [&] {
        std::set<std::string> started;
        for (const std::string& pid : childrenOfThisProcess()) {
            if (!before.contains(pid))
                started.insert(pid);
        }
        return started;
    };
    for (int i = 0; i < 1000; ++i) {
        const std::set<std::string> started = startedChildren();
        if (std::all_of(started.begin(), started.end(), isZombie))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    starter.start("/bin/sleep", "1");
    EXPECT_EQ(startedChildren().size(), 1u);
}

} // namespace

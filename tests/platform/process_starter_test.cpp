#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/process_starter.h"
#include "tests/support/host_helpers.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using platform::Failure;
using platform::FailureKind;
using testsupport::TempPrefix;

namespace {

// A prefix of its own with drive Z: on the host's root, as a new POSIX prefix has it, so that the
// working directory, and with it the current drive, lies on Z:. Windows has its working directory
// on a drive of its own.
struct PrefixWithZ : TempPrefix
{
    PrefixWithZ()
    {
        if (!testsupport::windowsHost)
            addDrive('Z', "/");
    }
};

struct HostStarter
{
    PrefixWithZ temp;
    platform::DriveMap drives{temp.prefix(), platform::HostPathLookups::instance()};
    platform::HostProcessStarter starter{drives};
};

// The recording program (tests/support/argument_recorder.cpp) installed on C: under each of places,
// writing the words it gets, each followed by "|", to a file of the test's.
struct RecordingHost : HostStarter
{
    explicit RecordingHost(const std::vector<std::string>& places)
    {
        for (const std::string& place : places) {
            fs::create_directories(fs::path(temp.driveC() + "/" + place).parent_path());
            fs::copy_file(ARGUMENT_RECORDER, temp.driveC() + "/" + place);
        }
        testsupport::setVariable("MOXDESK_RECORD", record);
    }
    ~RecordingHost() { testsupport::unsetVariable("MOXDESK_RECORD"); }

    // Starts commandLine with argument and gives the words the program recorded. Under the emulator
    // that runs the Windows tests on Linux a start now and then fails with an internal error, and a
    // file just renamed into place may not open at once; both are tried again a few times.
    std::string startAndRecord(const std::string& commandLine, const std::string& argument)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                starter.start(commandLine, argument);
                break;
            } catch (const Failure& failure) {
                if (!testsupport::windowsHost || failure.kind() != FailureKind::Io || attempt == 3)
                    throw;
            }
        }
        std::string words = "(nothing recorded)";
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(record, std::ios::binary);
            if (in) {
                words.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::error_code ignored;
        fs::remove(record, ignored);
        return words;
    }

    const std::string record = temp.root() + "/recorded";
};

TEST(HostProcessStarter, TheArgumentArrivesAsOneWordAndNothingElseRuns)
{
    RecordingHost host({"MOX/recorder.exe"});
    const std::string pwned = host.temp.root() + "/pwned";
    const std::vector<std::string> arguments = {
        "x; touch " + pwned,
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "a b \"c' d\\e | touch " + pwned,
        "x & echo > " + pwned,
        "C:\\dir with space\\x\nnext line",
        "C:\\trailing\\",
        "\"quoted\\\"",
        "-n",
        "",
    };
    for (const std::string& argument : arguments) {
        EXPECT_EQ(host.startAndRecord("C:\\MOX\\recorder.exe", argument), argument + "|");
    }
    EXPECT_FALSE(fs::exists(pwned));
}

// A command line in Windows form starts its program through the drive map, wherever and in
// whatever case the program lies, and the program gets its words as Windows splits them.
TEST(HostProcessStarter, TheProgramIsFoundThroughTheDriveMap)
{
    RecordingHost host({"MOX/drls.exe", "Lister Dir/drls"});
    host.drives.setCurrentDirectory("C:\\MOX");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\MOX\\DRLS.EXE C:\\x", "C:\\x|C:\\data\\logs|"},
        {"c:/mox/drls.exe", "C:\\data\\logs|"},
        {"\\Mox\\Drls.exe --node \"node a\"", "--node|node a|C:\\data\\logs|"},
        {".\\DRLS.EXE a\\\\b", "a\\\\b|C:\\data\\logs|"},
        {"\"C:\\Lister Dir\\DRLS\" \"C:\\Program Files\\x\" 'y'", "C:\\Program Files\\x|'y'|C:\\data\\logs|"},
    };
    for (const auto& [commandLine, received] : cases) {
        SCOPED_TRACE(commandLine);
        EXPECT_EQ(host.startAndRecord(commandLine, "C:\\data\\logs"), received);
    }
}

TEST(HostProcessStarter, ProgramsThatCannotStartFail)
{
    HostStarter host;
    const std::string root = host.temp.root();
    TempPrefix::writeFile(root + "/not-executable", "#!/bin/sh\n");
    TempPrefix::writeFile(host.temp.driveC() + "/not-executable", "#!/bin/sh\n");
    std::vector<std::pair<std::string, FailureKind>> cases = {
        {"", FailureKind::InvalidArgument},
        {"   ", FailureKind::InvalidArgument},
        {"\"\" x", FailureKind::InvalidArgument},
        {"'/bin/true'", FailureKind::NotFound},
        {"C:\\missing-program", FailureKind::NotFound},
        {"no-such-program-anywhere", FailureKind::NotFound},
        {"Q:\\lister", FailureKind::NotReady},
        {"C:\\not-executable", FailureKind::AccessDenied},
    };
    // A host path names a drive on Windows, where it reads as a path of the prefix's own drives.
    if (!testsupport::windowsHost) {
        cases.emplace_back(root + "/missing-program -x", FailureKind::NotFound);
        cases.emplace_back(root + "/not-executable", FailureKind::AccessDenied);
    }
    for (const auto& [commandLine, kind] : cases) {
        try {
            host.starter.start(commandLine, "C:\\x");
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
    HostStarter host;
    for (int i = 0; i < 5; ++i)
        host.starter.start("/bin/true", "x");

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
    host.starter.start("/bin/sleep", "1");
    EXPECT_EQ(startedChildren().size(), 1u);
}

} // namespace

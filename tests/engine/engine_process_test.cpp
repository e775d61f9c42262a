#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine_program.h"
#include "tests/support/host_helpers.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProgram;

// The real mox-engine's path. A cross-build gives it from the test program's folder: the path on
// the machine that built it means nothing where the test runs.
std::string enginePath()
{
    const fs::path engine(MOX_ENGINE);
    if (engine.is_absolute())
        return engine.string();
    return (fs::path(testsupport::thisProgram()).parent_path() / engine)
        .lexically_normal()
        .make_preferred()
        .string();
}

class EngineProcessTest : public EngineTest
{
  public:
    ChildProgram startEngine(const std::vector<std::string>& arguments) const
    {
        return enginetest::startEngine(enginePath(), m_prefix.prefix(), arguments);
    }
    // Request number copies source in node-a's root to target in its folder d, over what stands there.
    void copyRequest(const std::string& number, const std::string& source, const std::string& target)
    {
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"FromPath", "C:\\" + source},
                         {"ToName", "node-a"},
                         {"ToPath", "C:\\d\\" + target},
                         {"Overwrite", "Yes"},
                         {"moxAction", "Copy"}});
    }
    // A source large enough that copying it takes a while, and a target it must not touch.
    void bigCopyRequest()
    {
        if (!makeLastingFile(nodeA("big.bin"), 1ull << 30).empty()) {
            // A file system without holes: a file of that length, all of whose bytes a copy writes.
            std::ofstream{nodeA("big.bin")}.close();
            fs::resize_file(nodeA("big.bin"), 1ull << 30);
        }
        writeHost(nodeA("d/target.bin"), "old target");
        copyRequest("1", "big.bin", "target.bin");
    }
    // Whether the target still holds what it held before the copy (compared, not printed: it may
    // have become the whole gigabyte).
    bool targetAsBefore() const
    {
        return fs::file_size(nodeA("d/target.bin")) == 10 && readHost(nodeA("d/target.bin")) == "old target";
    }
    // The partial files in the target's directory.
    std::vector<std::string> partials() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(nodeA("d"))) {
            if (entry.path().filename().string().find("mox-part") != std::string::npos)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // Waits until the engine has begun writing the partial file; false when it never does.
    bool copyUnderWay(ChildProgram& engine) const
    {
        const auto until = Clock::now() + Generous;
        while (partials().empty()) {
            if (Clock::now() > until || engine.waitFor(std::chrono::milliseconds(0)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Stops the engine in the middle of request 1's copy into target.bin and checks that the copy
    // left nothing behind: the target as it was, no partial file, the request waiting for the next
    // start to redo it. Gives why the host could not send the stop (Wine refuses to send a console
    // event to a process group), when there was no stop to check.
    std::string stopInTheMiddleOfTheCopy(ChildProgram& engine)
    {
        const std::string notSent = engine.stop();
        if (!notSent.empty())
            return notSent;
        const auto status = engine.waitFor(Generous);
        EXPECT_TRUE(status) << "the engine did not stop";
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(targetAsBefore());
        EXPECT_TRUE(requestWaits("1")) << "the next start redoes it";
        EXPECT_EQ(partials(), std::vector<std::string>{});
        return "";
    }
    // Waits until the states file shows every one of the requests running and the engine has begun
    // writing a partial file for each; false when that never comes.
    bool allUnderWay(ChildProgram& engine, const std::vector<std::string>& numbers)
    {
        const auto until = Clock::now() + Generous;
        while (true) {
            const std::vector<std::string> running = runningRequests();
            const bool allRunning = std::all_of(numbers.begin(), numbers.end(), [&](const std::string& n) {
                return std::find(running.begin(), running.end(), n) != running.end();
            });
            if (allRunning && partials().size() == numbers.size())
                return true;
            if (Clock::now() > until || engine.waitFor(std::chrono::milliseconds(0)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(EngineProcessTest, TermInTheMiddleOfACopyStopsAndLeavesTheRequestWaiting)
{
    bigCopyRequest();
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
    const std::string notSent = stopInTheMiddleOfTheCopy(engine);
    if (!notSent.empty())
        GTEST_SKIP() << notSent;
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

TEST_F(EngineProcessTest, PartialOfAKilledCopyIsRemovedAtTheNextStart)
{
    bigCopyRequest();
    {
        ChildProgram engine = startEngine({});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
        engine.kill();
        ASSERT_TRUE(engine.waitFor(Generous));
    }
    ASSERT_NE(partials(), std::vector<std::string>{}) << "the kill came after the copy";
    fs::remove(nodeA("big.bin")); // the next start fails the request instead of copying again
    ChildProgram restarted = startEngine({"--once"});
    ASSERT_TRUE(restarted.waitFor(Generous)) << "the engine did not end";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_TRUE(targetAsBefore());
}

// A listing never waits behind a copy: while a copy of 20 GiB runs, which takes minutes, the listing
// of another folder is answered; the stop after it still removes the copy's partial file and leaves
// the copy waiting.
TEST_F(EngineProcessTest, ListingIsAnsweredWhileALongCopyRuns)
{
    const std::string noSparseFile = makeLastingFile(nodeA("big.bin"), 20ull << 30);
    if (!noSparseFile.empty())
        GTEST_SKIP() << noSparseFile;
    writeHost(nodeA("d/target.bin"), "old target");
    writeHost(nodeA("other/listed.txt"), "12345");
    copyRequest("1", "big.bin", "target.bin");
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(allUnderWay(engine, {"1"})) << "the copy never began: " << read("mox/mox-engine.log");

    request("2", {{"ReturnFile", "C:\\mox\\ret"},
                  {"ToName", "node-a"},
                  {"ToPath", "C:\\other"},
                  {"moxAction", "Call_Directory"}});
    const auto asked = Clock::now();
    while (requestWaits("2") && Clock::now() < asked + Generous &&
           !engine.waitFor(std::chrono::milliseconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto answeredAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    ASSERT_FALSE(requestWaits("2")) << "the listing was not answered: " << read("mox/mox-engine.log");
    std::cout << "listing answered " << answeredAfter.count() << " ms after it was asked for\n";
    EXPECT_EQ(runningRequests(), std::vector<std::string>{"1"}) << "the copy is no longer running";
    EXPECT_EQ(partials().size(), 1u);
    EXPECT_EQ(returnedValue("CurrentDir"), "C:\\other") << read("mox/ret");
    EXPECT_EQ(returnedValue("File1"), "listed.txt");
    EXPECT_EQ(returnedValue("ByteSize1"), "5");
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");

    const std::string notSent = stopInTheMiddleOfTheCopy(engine);
    if (!notSent.empty())
        GTEST_SKIP() << notSent;
}

// A stop ends every copy under way at once, not one after another: four copies of 20 GiB each run
// on workers, and the engine is gone within a second or so of the stop, each copy's partial file
// removed and each request waiting.
TEST_F(EngineProcessTest, TermStopsEveryRunningCopyAtOnce)
{
    write("mox/settings", "Describtion=local-pc\r\nTransfers At Once=4\r\n");
    const std::vector<std::string> numbers{"1", "2", "3", "4"};
    writeHost(nodeA("d/.keep"), "");
    for (const std::string& number : numbers) {
        const std::string noSparseFile = makeLastingFile(nodeA("big" + number + ".bin"), 20ull << 30);
        if (!noSparseFile.empty())
            GTEST_SKIP() << noSparseFile;
        copyRequest(number, "big" + number + ".bin", "target" + number + ".bin");
    }
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(allUnderWay(engine, numbers))
        << "the copies did not all run at once: " << read("mox/mox-engine.log");

    const auto stopped = Clock::now();
    const std::string notSent = engine.stop();
    if (!notSent.empty())
        GTEST_SKIP() << notSent;
    const auto status = engine.waitFor(Generous);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
    ASSERT_TRUE(status) << "the engine did not stop";
    std::cout << "the engine ended " << took.count() << " ms after the stop, with 4 copies running\n";
    // One second is the aim; the margin is for a loaded machine, where removing gigabytes of
    // partial files takes its time.
    EXPECT_LE(took, std::chrono::seconds(3));
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(partials(), std::vector<std::string>{});
    for (const std::string& number : numbers) {
        EXPECT_TRUE(requestWaits(number)) << number;
        EXPECT_FALSE(existsHost(nodeA("d/target" + number + ".bin"))) << number;
    }
    EXPECT_NE(returnedValue("MSGBOX"), "Yes");
}

// Z: is the host's root, as in a new prefix: Z:\dev\zero never ends, however long it is read.
TEST_F(EngineProcessTest, CompareOfACharacterDeviceIsRefusedAndEnds)
{
    if (testsupport::windowsHost)
        GTEST_SKIP() << "no path of the engine names a character device on Windows: the devices are "
                        "reserved names (NUL, CON, ...), which the path rules refuse before anything opens";
    m_prefix.addDrive('Z', "/");
    request("1", {{"ReturnFile", "C:\\mox\\ret"},
                  {"FromPath", "Z:\\dev\\zero"},
                  {"ToName", "local-pc"},
                  {"ToPath", "Z:\\dev\\zero"},
                  {"moxAction", "Compare"}});
    ChildProgram engine = startEngine({"--once"});
    ASSERT_TRUE(engine.started());
    const bool ended = engine.waitFor(Generous).has_value();
    ASSERT_TRUE(ended) << "the compare never ended";
    EXPECT_NE(returnedValue("MSGBOX_Text").find("is not a regular file"), std::string::npos)
        << returnedValue("MSGBOX_Text");
    EXPECT_EQ(returnedValue("MSGBOX_Type"), "16");
}

} // namespace
} // namespace enginetest

#include <chrono>
#include <filesystem>
#include <fstream>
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
    // A sparse source large enough that copying it takes a while, and a target it must not touch.
    void bigCopyRequest()
    {
        {
            std::ofstream source(nodeA("big.bin"));
        }
        fs::resize_file(nodeA("big.bin"), 1ull << 30);
        writeHost(nodeA("d/target.bin"), "old target");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromPath", "C:\\big.bin"},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\d\\target.bin"},
                      {"Overwrite", "Yes"},
                      {"moxAction", "Copy"}});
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
};

TEST_F(EngineProcessTest, TermInTheMiddleOfACopyStopsAndLeavesTheRequestWaiting)
{
    bigCopyRequest();
    ChildProgram engine = startEngine({});
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(copyUnderWay(engine)) << "the copy never began";
    // Where the host cannot send the stop at all (Wine refuses to send a console event to a process
    // group), there is no stop to test.
    const std::string notSent = engine.stop();
    if (!notSent.empty())
        GTEST_SKIP() << notSent;
    const auto status = engine.waitFor(Generous);
    ASSERT_TRUE(status) << "the engine did not stop";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(targetAsBefore());
    EXPECT_TRUE(requestWaits("1")) << "the next start redoes it";
    EXPECT_EQ(partials(), std::vector<std::string>{});
    EXPECT_EQ(returnedValue("MSGBOX"), "");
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

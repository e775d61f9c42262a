#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "protocol/request_states.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using protocol::RequestPhase;

constexpr const char* StatesPath = "C:\\mox\\mox-engine.states";

// Copies to machines the test holds back: a copy whose target the gate names waits in the link until
// the test opens the gate, so that a request can be seen beside it.
class Gate
{
  public:
    void close(std::string marker)
    {
        const std::lock_guard lock(m_mutex);
        m_marker = std::move(marker);
        m_open = false;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // On the link's thread: waits while the gate is closed for a copy to target.
    void pass(const testsupport::FakeRemoteLink::Call& call)
    {
        if (call.name != "copy")
            return;
        std::unique_lock lock(m_mutex);
        if (std::none_of(call.paths.begin(), call.paths.end(),
                         [&](const std::string& path) { return path.find(m_marker) != std::string::npos; }))
            return;
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_held;
    }
    int held()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_marker;
    bool m_open = true;
    int m_held = 0;
};

// node-a (a folder of this host) and node-b on machine-b, whose copies the gate can hold; the engine
// runs its loop (step) as mox-engine does, transfers on workers.
class ConcurrentRequestsTest : public EngineTest
{
  public:
    ConcurrentRequestsTest()
    {
        m_remoteLink.addMachine("machine-b", hostC("machine-b"));
        fs::create_directories(onB(""));
        m_remoteLink.beforeCall = [this](const testsupport::FakeRemoteLink::Call& call) { m_gate.pass(call); };
        write("mox/ret", "");
    }
    ~ConcurrentRequestsTest() override
    {
        m_gate.open();
        m_engine.reset();
    }

    void nodeB(const std::string& extra = "")
    {
        write("mox/nodes/node-b", "Transport=sftp\r\nHost=machine-b\r\nUser=mox\r\n"
                                  "Known Hosts File=/home/mox/known_hosts\r\nDrive C=/srv/b/c\r\n" +
                                      extra);
    }
    std::string onB(const std::string& relative) const { return hostC("machine-b/srv/b/c/" + relative); }

    void send(const std::string& number, testsupport::Entries entries)
    {
        entries.insert(entries.begin(), {"ReturnFile", "C:\\mox\\ret"});
        request(number, entries);
    }
    void upload(const std::string& number, const std::string& from, const std::string& to)
    {
        send(number, {{"FromName", "node-a"}, {"FromPath", from}, {"ToName", "node-b"}, {"ToPath", to},
                      {"moxAction", "Copy"}});
    }

    // Steps the engine until done says so, waiting for its workers in between; false when it never did.
    template <typename Done> bool stepUntil(Done done, int looks = 500)
    {
        for (int look = 0; look < looks; ++look) {
            m_clock.advance(1.0);
            engine().step(m_stopping);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Steps until no transfer runs and nothing waits in the input directory.
    void drain()
    {
        ASSERT_TRUE(stepUntil([&] {
            return m_engine->step(m_stopping) == false && std::none_of(fs::directory_iterator(hostC("mox/in")), {},
                                                             [](const fs::directory_entry& entry) {
                                                                 return entry.path().filename() != ".keep";
                                                             });
        }));
    }
    int runningNow()
    {
        const auto all = protocol::readStates(m_data, StatesPath).requests;
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](const protocol::RequestState& state) {
            return state.phase == RequestPhase::Running;
        }));
    }

    Gate m_gate;
    // The stop check the engine's loop is given, as mox-engine gives it the stop signals'.
    std::atomic<bool> m_stopped = false;
    std::function<bool()> m_stopping = [this] { return m_stopped.load(); };
};

// Request 1 uploads node-a's C:\d\f.txt to node-b's C:\d\f.txt and is held half way; request 2 is
// each of these. It starts at once when its paths are apart from request 1's, and waits for it when
// one of its paths is the same as, inside or above one of request 1's, on the same node.
TEST_F(ConcurrentRequestsTest, ARequestWaitsOnlyForEarlierOnesOnItsPaths)
{
    struct Case
    {
        const char* what;
        testsupport::Entries request;
        bool waits;
    };
    const Case cases[] = {
        {"rename of the file being written",
         {{"ToName", "node-b"}, {"FromPath", "C:\\d\\f.txt"}, {"ToPath", "C:\\d\\g.txt"}, {"moxAction", "Rename"}},
         true},
        {"the same file in other letter case",
         {{"ToName", "node-b"}, {"ToPath", "C:\\D\\F.TXT"}, {"moxAction", "Delete"}},
         true},
        {"the folder above it", {{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Delete"}}, true},
        {"rename of the file being read",
         {{"ToName", "node-a"}, {"FromPath", "C:\\d\\f.txt"}, {"ToPath", "C:\\d\\h.txt"}, {"moxAction", "Rename"}},
         true},
        {"a new folder at the name being written",
         {{"ToName", "node-b"}, {"ToPath", "C:\\d\\f.txt"}, {"moxAction", "Make_Directory"}},
         true},
        {"a sibling file", {{"ToName", "node-b"}, {"ToPath", "C:\\d\\other.txt"}, {"moxAction", "Delete"}}, false},
        {"a new folder beside it",
         {{"ToName", "node-b"}, {"ToPath", "C:\\d\\new"}, {"moxAction", "Make_Directory"}},
         false},
        {"the same path on another node",
         {{"ToName", "node-a"}, {"ToPath", "C:\\e\\f.txt"}, {"moxAction", "Delete"}},
         false},
        {"a listing of the folder the copy lands in",
         {{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}},
         false},
        {"another copy apart from it",
         {{"FromName", "node-a"}, {"FromPath", "C:\\e\\x.txt"}, {"ToName", "node-a"}, {"ToPath", "C:\\e\\y.txt"},
          {"moxAction", "Copy"}},
         false},
    };
    nodeB();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        writeHost(nodeA("d/f.txt"), "the upload");
        writeHost(nodeA("e/x.txt"), "x");
        writeHost(nodeA("e/f.txt"), "f");
        writeHost(onB("d/other.txt"), "other");
        fs::remove(onB("d/f.txt"));
        fs::remove(nodeA("e/y.txt"));
        write("mox/ret", "");

        m_gate.close("/srv/b/c/d/");
        upload("1", "C:\\d\\f.txt", "C:\\d\\f.txt");
        ASSERT_TRUE(stepUntil([&] { return m_gate.held() == 1; }));
        send("2", test.request);
        // A request free to start is answered in the first look or two; one that waits is given more.
        const bool answered = stepUntil([&] { return !requestWaits("2"); }, 20);
        EXPECT_EQ(answered, !test.waits);
        EXPECT_TRUE(requestWaits("1")) << "the upload is still held";

        m_gate.open();
        drain();
        EXPECT_FALSE(requestWaits("1"));
        EXPECT_FALSE(requestWaits("2"));
    }
}

// However many uploads wait, no more run at once than the engine's and the machine's limits allow.
TEST_F(ConcurrentRequestsTest, TransfersAtOnceAreBoundByTheEngineAndTheMachine)
{
    struct Case
    {
        const char* settings;
        const char* machine;
        int atOnce;
    };
    const Case cases[] = {
        {"", "", 2},                          // the defaults: 4 in all, 2 on one machine
        {"", "Transfers At Once=4\r\n", 4},   //
        {"Transfers At Once=3\r\n", "Transfers At Once=8\r\n", 3},
        {"Transfers At Once=1\r\n", "", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.settings) + " / " + test.machine);
        m_engine.reset();
        write("mox/settings", std::string("Describtion=local-pc\r\n") + test.settings);
        nodeB(test.machine);
        fs::create_directories(onB("up"));
        m_gate.close("/srv/b/c/up/");
        for (int file = 1; file <= 8; ++file) {
            const std::string name = "f" + std::to_string(file) + ".txt";
            writeHost(nodeA("up/" + name), name);
            upload(std::to_string(file), "C:\\up\\" + name, "C:\\up\\" + name);
        }
        ASSERT_TRUE(stepUntil([&] { return m_gate.held() == test.atOnce; }));
        // Further looks start no more.
        for (int look = 0; look < 5; ++look) {
            m_clock.advance(1.0);
            engine().step(m_stopping);
        }
        EXPECT_EQ(m_gate.held(), test.atOnce);
        EXPECT_EQ(runningNow(), test.atOnce);

        m_gate.open();
        drain();
        for (int file = 1; file <= 8; ++file)
            EXPECT_EQ(readHost(onB("up/f" + std::to_string(file) + ".txt")), "f" + std::to_string(file) + ".txt");
        fs::remove_all(onB("up"));
    }
}

// A listing answered while a copy into the folder on show runs shows what is there; when the copy
// ends the folder is listed again with the new file: the listing on show never goes back in time.
TEST_F(ConcurrentRequestsTest, AListingBesideACopyIsAnsweredAtOnceAndRenewedWhenTheCopyEnds)
{
    nodeB();
    writeHost(nodeA("d/f.txt"), "the upload");
    writeHost(onB("d/old.txt"), "old");
    m_gate.close("/srv/b/c/d/");
    upload("1", "C:\\d\\f.txt", "C:\\d\\f.txt");
    ASSERT_TRUE(stepUntil([&] { return m_gate.held() == 1; }));
    send("2", {{"ToName", "node-b"}, {"ToPath", "C:\\d"}, {"moxAction", "Call_Directory"}});
    ASSERT_TRUE(stepUntil([&] { return !requestWaits("2"); }));
    const std::string during = read("mox/ret");
    EXPECT_NE(during.find("old.txt"), std::string::npos) << during;
    EXPECT_EQ(during.find("f.txt"), std::string::npos) << during;

    m_gate.open();
    drain();
    const std::string after = read("mox/ret");
    EXPECT_NE(after.find("old.txt"), std::string::npos) << after;
    EXPECT_NE(after.find("f.txt"), std::string::npos) << after;
}

// A cancel stops only its own transfer; the engine's end stops every running one, leaves no partial
// file behind and leaves their requests waiting for the next start.
TEST_F(ConcurrentRequestsTest, ACancelStopsItsOwnTransferAndTheEndEveryOne)
{
    write("mox/settings", "Describtion=local-pc\r\nTransfers At Once=4\r\n");
    nodeB("Transfers At Once=4\r\n");
    const auto uploadThree = [&] {
        fs::create_directories(onB("up"));
        for (int file = 1; file <= 3; ++file) {
            const std::string name = "f" + std::to_string(file) + ".txt";
            writeHost(nodeA("up/" + name), "the bytes of " + name);
            upload(std::to_string(file), "C:\\up\\" + name, "C:\\up\\" + name);
        }
    };
    m_gate.close("/srv/b/c/up/");
    uploadThree();
    ASSERT_TRUE(stepUntil([&] { return m_gate.held() == 3; }));
    const auto all = protocol::readStates(m_data, StatesPath).requests;
    const auto second =
        std::find_if(all.begin(), all.end(), [](const auto& state) { return state.spoolNumber == "2"; });
    ASSERT_NE(second, all.end());
    protocol::requestCancel(m_data, "C:\\mox\\mox-engine.cancel", second->id);
    m_clock.advance(1.0);
    engine().step(m_stopping); // sees the cancel
    m_gate.open();
    drain();
    EXPECT_TRUE(fs::exists(onB("up/f1.txt")));
    EXPECT_FALSE(fs::exists(onB("up/f2.txt")));
    EXPECT_TRUE(fs::exists(onB("up/f3.txt")));
    EXPECT_NE(log().find("request 2 cancelled while it ran"), std::string::npos) << log();
    EXPECT_EQ(read("mox/mox-engine.partials"), "");

    fs::remove_all(onB("up"));
    m_gate.close("/srv/b/c/up/");
    uploadThree();
    ASSERT_TRUE(stepUntil([&] { return m_gate.held() == 3; }));
    m_stopped = true;
    m_gate.open();
    m_engine.reset();
    for (const char* number : {"1", "2", "3"}) {
        EXPECT_TRUE(requestWaits(number)) << number;
        EXPECT_NE(log().find(std::string("request ") + number + " left waiting: stopped half way"), std::string::npos)
            << log();
    }
    EXPECT_TRUE(!fs::exists(onB("up")) || fs::is_empty(onB("up")));
    EXPECT_EQ(read("mox/mox-engine.partials"), "");
}

} // namespace
} // namespace enginetest

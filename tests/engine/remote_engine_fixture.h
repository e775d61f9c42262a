#pragma once

// The real engine against the test's own SSH server, as a program of its own or in the test's
// process. POSIX only, as the server is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/rclone_link.h"
#include "engine_fixture.h"
#include "engine_program.h"
#include "platform/clock.h"
#include "tests/support/fifos.h"
#include "tests/support/sftp_server.h"

namespace enginetest {

// The real engine with a real SSH server as node-s beside the folder node node-a.
class RemoteEngineProcessTest : public EngineTest
{
  public:
    void SetUp() override
    {
        const std::string skip = testsupport::sftpSkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_server = std::make_unique<testsupport::SftpServer>();
        nodeFile(m_server->knownHosts());
    }
    // No SSH agent of the test's user takes part unless variables name one.
    testsupport::ChildProgram startEngine(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& variables = {}) const
    {
        std::vector<std::string> all = variables;
        if (std::none_of(all.begin(), all.end(),
                         [](const std::string& v) { return v.starts_with("SSH_AUTH_SOCK="); }))
            all.push_back("SSH_AUTH_SOCK=");
        return enginetest::startEngine(MOX_ENGINE, m_prefix.prefix(), arguments, all);
    }
    // Without keyFile, the node file names none.
    void nodeFile(const std::string& knownHosts, const std::string& keyFile)
    {
        write("mox/nodes/node-s",
              "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(m_server->port()) + "\r\nUser=" +
                  m_server->user() + "\r\n" + (keyFile.empty() ? "" : "Key File=" + keyFile + "\r\n") +
                  "Known Hosts File=" + knownHosts + "\r\nDrive C=" + m_server->servedDirectory() + "\r\n");
    }
    void nodeFile(const std::string& knownHosts) { nodeFile(knownHosts, m_server->clientKey()); }
    std::string served(const std::string& relative) const
    {
        return m_server->servedDirectory() + "/" + relative;
    }
    // Runs one request through `mox-engine --once`; gives the message it was answered with.
    std::string once(const testsupport::Entries& entries, const std::vector<std::string>& variables = {})
    {
        write("mox/ret", "");
        testsupport::Entries all{{"ReturnFile", "C:\\mox\\ret"}};
        all.insert(all.end(), entries.begin(), entries.end());
        request("1", all);
        testsupport::ChildProgram engine = startEngine({"--once"}, variables);
        EXPECT_TRUE(engine.waitFor(Generous)) << "the engine did not end";
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    // Engine and machine both allow four copies at once.
    void fourAtOnce()
    {
        write("mox/settings", "Describtion=local-pc\r\nTransfers At Once=4\r\n");
        write("mox/nodes/node-s", read("mox/nodes/node-s") + "Transfers At Once=4\r\n");
    }
    // Request number uploads source in node-a's root to the same name in the machine's folder d.
    void uploadRequest(const std::string& number, const std::string& name)
    {
        request(number, {{"ReturnFile", "C:\\mox\\ret"},
                         {"FromName", "node-a"},
                         {"FromPath", "C:\\" + name},
                         {"ToName", "node-s"},
                         {"ToPath", "C:\\d\\" + name},
                         {"Overwrite", "Yes"},
                         {"moxAction", "Copy"}});
    }
    // The names in a directory that hold text.
    static std::vector<std::string> namesWith(const std::string& hostDirectory, const std::string& text)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hostDirectory)) {
            if (entry.path().filename().string().find(text) != std::string::npos)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // A FIFO on the machine that nothing writes: the server's open of it waits for ever, as a read
    // of a machine that stalls does.
    void stalledEntry(const std::string& relative)
    {
        ASSERT_TRUE(testsupport::makeFifo(served(relative)));
        m_server->handOver(served(relative));
        m_stalled.push_back(served(relative));
    }
    // Request 1 downloads C:\<name> of the machine to C:\<name> of node-a.
    void downloadRequest(const std::string& name)
    {
        write("mox/ret", "");
        request("1", {{"ReturnFile", "C:\\mox\\ret"},
                      {"FromName", "node-s"},
                      {"FromPath", "C:\\" + name},
                      {"ToName", "node-a"},
                      {"ToPath", "C:\\" + name},
                      {"moxAction", "Copy"}});
    }
    void TearDown() override
    {
        // Frees the server's readers that still wait on a stalled entry.
        for (const std::string& fifo : m_stalled) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    }

    // The bytes of the files in a host directory; 0 for one that is gone.
    static std::uintmax_t bytesIn(const std::string& hostDirectory)
    {
        std::uintmax_t bytes = 0;
        std::error_code gone;
        for (std::filesystem::directory_iterator entry(hostDirectory, gone), end; !gone && entry != end;
             entry.increment(gone)) {
            const std::uintmax_t size = entry->file_size(gone);
            bytes += gone ? 0 : size;
        }
        return bytes;
    }

    std::unique_ptr<testsupport::SftpServer> m_server;
    std::vector<std::string> m_stalled;
};

// The same with the engine in the test's process, over one rclone daemon for the whole test.
class InProcessRemoteEngineTest : public RemoteEngineProcessTest
{
  public:
    // Answers one request; gives the message it was answered with.
    std::string answer(const testsupport::Entries& entries)
    {
        if (!m_engine)
            m_engine =
                std::make_unique<engine::Engine>(m_data, engine::readEngineConfig(m_data), m_log, &m_link);
        write("mox/ret", "");
        testsupport::Entries all{{"ReturnFile", "C:\\mox\\ret"}};
        all.insert(all.end(), entries.begin(), entries.end());
        request("1", all);
        m_engine->pass();
        EXPECT_FALSE(requestWaits("1"));
        return returnedValue("MSGBOX_Text");
    }

    platform::SystemClock m_hostClockForLink;
    engine::RcloneLink m_link{m_hostClockForLink, engine::hostRcloneSettings()};
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace enginetest

#pragma once

// The real mox-engine run as a child process over a prefix of its own, the way the window runs
// beside it; for the benchmarks that time requests from written to answered. Needs MOX_ENGINE, the
// engine's path, defined by the build.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "databank/data.h"
#include "engine/engine_config.h"
#include "protocol/request.h"
#include "protocol/request_states.h"
#include "protocol/return_databank.h"
#include "tests/support/child_program.h"
#include "tests/support/host_prefix.h"
#include "tests/support/sftp_server.h"

namespace enginebench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* ReturnDatabank = "C:\\mox\\ret";
inline constexpr const char* LocalNode = "local-pc";
// Far above anything a request of these benchmarks needs: a hang ends the run with an error.
inline constexpr auto GiveUp = std::chrono::minutes(10);

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of the rounds' figures.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline long mebibytesFrom(const char* variable, long fallback)
{
    const char* value = std::getenv(variable);
    return value != nullptr && std::atol(value) > 0 ? std::atol(value) : fallback;
}

// A prefix served by the real mox-engine as a child process: the local node "local-pc" is drive C:
// of the prefix, requests go into C:\mox\in and answers into C:\mox\ret, and the cluster settings
// allow four transfers at once, as a user would set them. Requests are written as the window writes
// them.
class EngineDesk
{
  public:
    EngineDesk()
    {
        write("FileLoc", "VORN_MOX_Input=C:\\mox\\in\r\nVORN_MOX_Return=C:\\mox\\ret\r\n"
                         "OLMK Settings=C:\\mox\\settings\r\nOLMK Cluster Nodes=C:\\mox\\nodes\r\n"
                         "Temporary path=C:\\TEMP\r\n");
        write("mox/settings", "Describtion=local-pc\r\nTransfers At Once=4\r\n");
        write("mox/nodes/OLMCREATE.DIR", "");
        write("mox/in/.keep", "");
        write("TEMP/.keep", "");
        write("Prog/.keep", "");
        m_config = engine::readEngineConfig(m_data);
    }
    ~EngineDesk()
    {
        if (m_engine) {
            m_engine->stop();
            m_engine->waitFor(std::chrono::seconds(30));
        }
    }

    std::string hostC(const std::string& relative) const { return m_host.prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(hostC(relative), bytes);
    }

    // Starts the engine; no SSH agent of the user's takes part.
    void start()
    {
        m_engine.emplace(
            MOX_ENGINE, std::vector<std::string>{},
            std::vector<std::string>{"MOXDESK_PREFIX=" + m_host.prefix.prefix(), "SSH_AUTH_SOCK="});
        if (!m_engine->started())
            throw std::runtime_error("mox-engine did not start");
    }

    // Writes request into the input directory; gives the host path of its file.
    std::string request(const protocol::Request& request)
    {
        const std::string name =
            protocol::writeRequest(m_data, request, [](const std::function<void()>& step) { step(); });
        return hostC("mox/in/" + name.substr(name.find_last_of("\\/") + 1));
    }

    // Waits until the file is gone: the engine deletes a request once it is answered.
    void waitGone(const std::string& hostPath) const
    {
        const auto start = Clock::now();
        while (fs::exists(hostPath)) {
            if (Clock::now() - start > GiveUp)
                throw std::runtime_error("a request was never answered; the engine's log:\n" + logTail());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // The directory of the listing in the return databank.
    std::string listedDirectory()
    {
        return protocol::ReturnReader(m_data, ReturnDatabank)
            .listing()
            .value(protocol::return_key::CurrentDir);
    }
    std::string messageText() { return protocol::ReturnReader(m_data, ReturnDatabank).messageText(); }

    // The id of a request after the id given that the states databank shows running as action;
    // nothing until it does. (The databank is written a few times a second, so it may still show an
    // earlier request running that has ended.)
    std::optional<std::uint64_t> runningId(const std::string& action, std::uint64_t after)
    {
        for (const protocol::RequestState& state :
             protocol::readStates(m_data, m_config.statesPath()).requests) {
            if (state.id > after && state.action == action && state.phase == protocol::RequestPhase::Running)
                return state.id;
        }
        return std::nullopt;
    }
    void cancel(std::uint64_t id) { protocol::requestCancel(m_data, m_config.cancelPath(), id); }

    std::string logTail() const
    {
        const std::string log = testsupport::TempPrefix::readFile(hostC("mox/mox-engine.log"));
        return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }

    // Makes the loopback SFTP server the node "node-s", its drive C: the served directory, as many
    // transfers at once on it as rclone's --transfers 4.
    void addSftpNode(const testsupport::SftpServer& server) const
    {
        write("mox/nodes/node-s",
              "Transport=sftp\r\nHost=127.0.0.1\r\nPort=" + std::to_string(server.port()) +
                  "\r\nUser=" + server.user() + "\r\nKey File=" + server.clientKey() +
                  "\r\nKnown Hosts File=" + server.knownHosts() + "\r\nDrive C=" + server.servedDirectory() +
                  "\r\nTransfers At Once=4\r\n");
    }

  private:
    testsupport::HostPrefix m_host;
    databank::Data m_data{m_host.services()};
    engine::EngineConfig m_config;
    std::optional<testsupport::ChildProgram> m_engine;
};

} // namespace enginebench

#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "protocol/request_states.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_remote_link.h"
#include "tests/support/fake_services.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/host_helpers.h"

namespace enginetest {

using testsupport::makeLastingFile;
using testsupport::makeSparseFile;

// File times of host files, to the second.
inline void setModified(const std::string& hostPath, long long seconds)
{
    std::filesystem::last_write_time(hostPath, std::filesystem::file_time_type::clock::from_sys(
                                                   std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

inline long long modifiedOf(const std::string& hostPath)
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::filesystem::file_time_type::clock::to_sys(std::filesystem::last_write_time(hostPath))
                   .time_since_epoch())
        .count();
}

// A cluster in a prefix of its own: the location databank C:\FileLoc names the input directory
// C:\mox\in, the return databank C:\mox\ret, the cluster settings (local node "local-pc") and the
// nodes directory C:\mox\nodes, where node-a keeps its drive C: in C:\cluster\node-a\c. The engine
// runs on a clock the test moves; its log goes to a string as well as to C:\mox\mox-engine.log.
class EngineTest : public ::testing::Test, public testsupport::DriveC
{
  public:
    EngineTest()
    {
        m_faultyFiles.countByPath();
        write("FileLoc", "VORN_MOX_Input=C:\\mox\\in\r\nVORN_MOX_Return=C:\\mox\\ret\r\n"
                         "OLMK Settings=C:\\mox\\settings\r\nOLMK Cluster Nodes=C:\\mox\\nodes\r\n"
                         "Temporary path=C:\\TEMP\r\n");
        write("TEMP/.keep", "");
        write("Prog/.keep", "");
        write("mox/in/.keep", "");
        write("mox/settings", "Describtion=local-pc\r\n");
        write("mox/nodes/OLMCREATE.DIR", "");
        write("mox/nodes/node-a", "Drive C=" + hostC("cluster/node-a/c") + "\r\n");
        write("cluster/node-a/c/.keep", "");
    }

    std::string nodeA(const std::string& relative) const { return hostC("cluster/node-a/c/" + relative); }
    static void writeHost(const std::string& hostPath, const std::string& bytes)
    {
        testsupport::TempPrefix::writeFile(hostPath, bytes);
    }
    static std::string readHost(const std::string& hostPath)
    {
        return testsupport::TempPrefix::readFile(hostPath);
    }
    static bool existsHost(const std::string& hostPath)
    {
        return testsupport::TempPrefix::fileExists(hostPath);
    }

    // Writes request number as MOXDESK does: the entries given, in order, each ended by CR LF.
    void request(const std::string& number, const testsupport::Entries& entries)
    {
        writeDatabank("mox/in/" + number, entries);
    }
    bool requestWaits(const std::string& number) const { return exists("mox/in/" + number); }

    // The request states as the engine last published them; none before its first write. The engine
    // replaces the file as a whole, which a host may refuse to open for a moment meanwhile.
    protocol::RequestStates states()
    {
        for (int attempt = 0;; ++attempt) {
            try {
                return protocol::readStates(m_data, "C:\\mox\\mox-engine.states");
            } catch (const platform::Failure&) {
                if (attempt == 100)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // The spool numbers of the requests the states file shows running.
    std::vector<std::string> runningRequests()
    {
        std::vector<std::string> numbers;
        for (const protocol::RequestState& state : states().requests) {
            if (state.phase == protocol::RequestPhase::Running)
                numbers.push_back(state.spoolNumber);
        }
        return numbers;
    }

    // The entries of the return databank by key, as they stand in the file.
    std::map<std::string, std::string> returned() const
    {
        std::map<std::string, std::string> entries;
        if (!exists("mox/ret"))
            return entries;
        std::istringstream lines(read("mox/ret"));
        for (std::string line; std::getline(lines, line, '\n');) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto equals = line.find('=');
            if (equals != std::string::npos)
                entries[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return entries;
    }
    std::string returnedValue(const std::string& key) const
    {
        const auto entries = returned();
        const auto found = entries.find(key);
        return found == entries.end() ? std::string() : found->second;
    }

    engine::Engine& engine()
    {
        if (!m_engine) {
            engine::EngineConfig config = engine::readEngineConfig(m_data);
            config.listingBounds = m_listingBounds;
            m_engine = std::make_unique<engine::Engine>(m_data, std::move(config), m_log, &m_remoteLink);
        }
        return *m_engine;
    }
    void pass() { engine().pass(); }
    std::string log() const { return m_errors.str(); }

    // Every file call of the engine and its databank passes here, where a test counts or fails it.
    testsupport::FaultFileSystem m_faultyFiles{m_files};
    testsupport::FakeClock m_clock;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
    databank::Data m_data{platform::Services{m_drives, m_faultyFiles, m_clock, m_environment, m_processes}};
    std::ostringstream m_errors;
    engine::EngineLog m_log{m_faultyFiles, m_clock, "C:\\mox\\mox-engine.log", m_errors};
    testsupport::FakeRemoteLink m_remoteLink;
    // The engine's bounds of a listing; a test sets them low before the engine is made.
    engine::ListingBounds m_listingBounds;
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace enginetest

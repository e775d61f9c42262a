#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "tests/support/temp_prefix.h"

namespace enginetest {

// The host file system, but replacing the file named by failingTarget (a Windows path, any case)
// fails while it is set: the engine then cannot write its listing answers.
class FaultyFileSystem : public platform::HostFileSystem
{
  public:
    using platform::HostFileSystem::HostFileSystem;

    std::string failingTarget;

    void replace(const std::string& from, const std::string& to) override
    {
        if (!failingTarget.empty() && to.size() == failingTarget.size() &&
            std::equal(to.begin(), to.end(), failingTarget.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            throw platform::Failure(platform::FailureKind::Io, "Cannot replace " + to + ": disk full", 28);
        platform::HostFileSystem::replace(from, to);
    }
};

// A cluster in a prefix of its own: the location databank C:\FileLoc names the input directory
// C:\mox\in, the return databank C:\mox\ret, the cluster settings (local node "local-pc") and the
// nodes directory C:\mox\nodes, where node-a keeps its drive C: in C:\cluster\node-a\c. The engine
// runs on a clock the test moves; its log goes to a string as well as to C:\mox\mox-engine.log.
class EngineTest : public ::testing::Test
{
  public:
    EngineTest()
    {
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

    std::string hostC(const std::string& relative) const { return m_prefix.driveC() + "/" + relative; }
    std::string nodeA(const std::string& relative) const { return hostC("cluster/node-a/c/" + relative); }
    static void writeHost(const std::string& hostPath, const std::string& bytes)
    {
        testsupport::TempPrefix::writeFile(hostPath, bytes);
    }
    void write(const std::string& relative, const std::string& bytes) const
    {
        writeHost(hostC(relative), bytes);
    }
    static std::string readHost(const std::string& hostPath)
    {
        return testsupport::TempPrefix::readFile(hostPath);
    }
    std::string read(const std::string& relative) const { return readHost(hostC(relative)); }
    static bool existsHost(const std::string& hostPath)
    {
        return testsupport::TempPrefix::fileExists(hostPath);
    }
    bool exists(const std::string& relative) const { return existsHost(hostC(relative)); }

    // Writes request number as MOXDESK does: the entries given, in order, each ended by CR LF.
    void request(const std::string& number, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string bytes;
        for (const auto& [key, value] : entries)
            bytes += key + "=" + value + "\r\n";
        write("mox/in/" + number, bytes);
    }
    bool requestWaits(const std::string& number) const { return exists("mox/in/" + number); }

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
        if (!m_engine)
            m_engine = std::make_unique<engine::Engine>(m_data, engine::readEngineConfig(m_data), m_log);
        return *m_engine;
    }
    void pass() { engine().pass(); }
    std::string log() const { return m_errors.str(); }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix()};
    FaultyFileSystem m_files{m_drives};
    platform::FakeClock m_clock;
    platform::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes;
    databank::Data m_data{platform::Services{m_drives, m_files, m_clock, m_environment, m_processes}};
    std::ostringstream m_errors;
    engine::EngineLog m_log{m_files, m_clock, "C:\\mox\\mox-engine.log", m_errors};
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace enginetest

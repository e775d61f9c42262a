#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "platform/services.h"
#include "run_quietly.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

namespace enginebench {

// A prefix whose location databank makes the local node "local-pc" of drive C: (a temporary
// folder), with the engine over it; requests go into C:\mox\in, answers into C:\mox\ret.
class BenchCluster : private testsupport::DriveC
{
  public:
    BenchCluster()
    {
        write("FileLoc", "VORN_MOX_Input=C:\\mox\\in\r\nVORN_MOX_Return=C:\\mox\\ret\r\n"
                         "OLMK Settings=C:\\mox\\settings\r\nTemporary path=C:\\TEMP\r\n");
        write("mox/settings", "Describtion=local-pc\r\n");
        write("mox/in/.keep", "");
        write("TEMP/.keep", "");
        write("Prog/.keep", "");
        m_engine = std::make_unique<engine::Engine>(m_data, engine::readEngineConfig(m_data), m_log);
    }

    using DriveC::hostC;
    using DriveC::write;
    // Writes request 1 with the entries given (ReturnFile first, moxAction last).
    void request(const std::string& keys, const std::string& action) const
    {
        write("mox/in/1", "ReturnFile=C:\\mox\\ret\r\n" + keys + "moxAction=" + action + "\r\n");
    }
    void pass() { m_engine->pass(); }
    bool answered() const { return !exists("mox/in/1"); }
    std::string log() const { return m_errors.str(); }

  private:
    platform::SystemClock m_clock;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
    databank::Data m_data{platform::Services{m_drives, m_files, m_clock, m_environment, m_processes}};
    std::ostringstream m_errors;
    engine::EngineLog m_log{m_files, m_clock, "C:\\mox\\mox-engine.log", m_errors};
    std::unique_ptr<engine::Engine> m_engine;
};

using benchtools::runQuietly;

} // namespace enginebench

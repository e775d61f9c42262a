#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "databank/data.h"
#include "engine/engine.h"
#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

extern char** environ;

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

// Runs a program with its output thrown away and waits for it; gives its exit status.
inline int runQuietly(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const std::string& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace enginebench

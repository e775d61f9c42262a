#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "platform/process_starter.h"

namespace platform {

// The operating-system services a layer above uses; tests swap single services for fakes.
struct Services
{
    DriveMap& drives;
    FileSystem& files;
    Clock& clock;
    Environment& environment;
    ProcessStarter& processes;
};

// The real services of this host, over the prefix given (see DriveMap).
class HostPlatform
{
  public:
    explicit HostPlatform(const std::string& prefix = DriveMap::defaultPrefix()) : m_drives(prefix, m_lookups)
    {
    }

    Services services() { return {m_drives, m_files, m_clock, m_environment, m_processes}; }
    DriveMap& drives() { return m_drives; }

  private:
    HostPathLookups m_lookups;
    DriveMap m_drives;
    SystemClock m_clock;
    HostFileSystem m_files{m_drives, m_clock};
    HostEnvironment m_environment{m_drives};
    HostProcessStarter m_processes{m_drives};
};

} // namespace platform

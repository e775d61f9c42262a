#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/file_system.h"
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
    explicit HostPlatform(const std::string& prefix = DriveMap::defaultPrefix());

    Services services();
    DriveMap& drives() { return m_drives; }

  private:
    DriveMap m_drives;
    HostFileSystem m_files;
    SystemClock m_clock;
    HostEnvironment m_environment;
    HostProcessStarter m_processes;
};

} // namespace platform

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/host_file_system.h"
#include "tests/support/temp_prefix.h"

namespace testsupport {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A prefix of its own with the host's drive map and file system over it, as fixtures, benchmarks
// and campaigns start from. The file system's times settle by the system clock, as file times are
// the host's. Files of drive C: are given by their path below its root with "/" between
// components, and made and read on the host byte by byte.
class DriveC
{
  public:
    std::string hostC(const std::string& relative) const { return m_prefix.driveC() + "/" + relative; }
    // Writes the file, making its directories.
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Writes a databank of key=value lines, each ended by CR LF, in the order given.
    void writeDatabank(const std::string& relative, const Entries& entries) const;

  protected:
    TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix(), platform::HostPathLookups::instance()};
    platform::SystemClock m_hostClock;
    platform::HostFileSystem m_files{m_drives, m_hostClock};
};

} // namespace testsupport

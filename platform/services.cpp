/*
 * Builds the host's services around one drive map, which the file system and environment share.
 */
#include "platform/services.h"

namespace platform {

HostPlatform::HostPlatform(const std::string& prefix)
    : m_drives(prefix), m_files(m_drives), m_environment(m_drives)
{
}

Services HostPlatform::services()
{
    return {m_drives, m_files, m_clock, m_environment, m_processes};
}

} // namespace platform

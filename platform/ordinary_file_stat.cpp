#include <optional>
#include <string>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/host_file_stat.h"
#include "platform/name_match.h"

namespace platform {

std::optional<FileStat> FileSystem::ordinaryFileStat(const std::string& path)
{
    if (!exists(path))
        return std::nullopt;
    try {
        return stat(path);
    } catch (const Failure& failure) {
        // Removed since the listing: no file stands there now.
        if (failure.kind() != FailureKind::NotFound)
            throw;
        return std::nullopt;
    }
}

// The listing of a name without wildcards (listFiles) and the metadata from one stat() of it.
std::optional<FileStat> HostFileSystem::ordinaryFileStat(const std::string& path)
{
    if (hasWildcards(path))
        return FileSystem::ordinaryFileStat(path);
    const std::string host = m_drives.toHost(path); // a drive's root is a directory, no file
    struct stat status
    {
    };
    if (::stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        isHiddenName(host.substr(host.rfind('/') + 1)))
        return std::nullopt;
    return fileStatOf(status);
}

} // namespace platform

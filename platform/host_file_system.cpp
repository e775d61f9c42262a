#include "platform/host_file_system.h"

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/private_directory.h"

namespace platform {

std::pair<std::string, std::string> directoryAndName(const std::string& full)
{
    std::string name = basics::WindowsPath(full).fileName();
    return {full.substr(0, full.size() - name.size()), std::move(name)};
}

namespace {

// The host path of path, a failure naming the listing asked for.
std::string hostPathToList(const DriveMap& drives, const std::string& path, const std::string& listed)
{
    try {
        return drives.toHost(path);
    } catch (const Failure& failure) {
        throw Failure(failure.kind(), "Cannot list " + listed + ": " + failure.what(), failure.osError());
    }
}

} // namespace

std::vector<std::string> HostFileSystem::listFiles(const std::string& pattern)
{
    const std::string full = m_drives.absolute(pattern);
    const auto [directory, name] = directoryAndName(full);
    if (basics::hasWildcards(directory))
        throw Failure(FailureKind::InvalidArgument,
                      "Wildcards are allowed only in the file name: " + pattern);
    const auto toHost = [&](const std::string& path) { return hostPathToList(m_drives, path, pattern); };

    if (name.empty()) {
        toHost(directory); // a drive not ready still fails the listing
        return {};
    }
    if (!basics::hasWildcards(name)) {
        // The file's own host path resolves its directory as well: no second look-up of that.
        std::optional<std::string> found = listedFileName(toHost(full));
        return found ? std::vector<std::string>{std::move(*found)} : std::vector<std::string>{};
    }
    return listedFileNames(toHost(directory), name, pattern);
}

void HostFileSystem::createPrivateDirectory(const std::string& path)
{
    makePrivateDirectory(m_drives.toHost(path));
}

} // namespace platform

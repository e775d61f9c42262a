#include "platform/file_system_kind.h"

#include "platform/host_calls_windows.h"

namespace platform {

std::optional<std::string> networkFileSystemKind(const std::string& hostDirectory)
{
    const std::wstring path = hostWidePath(hostDirectory);
    // Looked at first, so that a directory out of reach fails rather than passing for a local one.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw lastFailure("look at the file system of", hostDirectory);
    // "\\server\share": a fully qualified drive path has been given the "\\?\" prefix instead.
    if (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\"))
        return "network share";
    // The volume rather than the drive letter, since a volume may be mounted on a folder of another
    // drive. Its path is the path's beginning with a separator at its end at most.
    std::wstring volume(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        throw lastFailure("look at the file system of", hostDirectory);
    if (GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE)
        return "network drive";
    return std::nullopt;
}

} // namespace platform

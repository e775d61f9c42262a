#include "platform/file_system_kind.h"

#include <array>
#include <cerrno>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "platform/failure.h"
#include "platform/file_system_kind_posix.h"
#include "platform/host_calls_posix.h"

namespace platform {

namespace {

// Numbers the kernel's <linux/magic.h> leaves out, as their file systems' own sources define them.
constexpr std::uint32_t LustreSuperMagic = 0x0BD00BD0; // LL_SUPER_MAGIC
constexpr std::uint32_t GpfsSuperMagic = 0x47504653;   // "GPFS"
constexpr std::uint32_t VboxsfSuperMagic = 0x786f4256; // VBOXSF_SUPER_MAGIC, a guest's shared folder

struct NetworkFileSystem
{
    std::uint32_t type;
    const char* name;
};

// FUSE stands for every user-space file system (sshfs, rclone mount, virtiofs, GlusterFS, ...): each
// mount keeps its own locks, so two mounts of one folder do not see each other's.
constexpr auto NetworkFileSystems = std::to_array<NetworkFileSystem>({
    {NFS_SUPER_MAGIC, "nfs"},
    {SMB_SUPER_MAGIC, "smb"},
    {CIFS_SUPER_MAGIC, "cifs"},
    {SMB2_SUPER_MAGIC, "smb2"},
    {FUSE_SUPER_MAGIC, "fuse"},
    {AFS_SUPER_MAGIC, "afs"},
    {AFS_FS_MAGIC, "afs"},
    {CEPH_SUPER_MAGIC, "ceph"},
    {V9FS_MAGIC, "9p"},
    {CODA_SUPER_MAGIC, "coda"},
    {NCP_SUPER_MAGIC, "ncp"},
    {LustreSuperMagic, "lustre"},
    {GpfsSuperMagic, "gpfs"},
    {VboxsfSuperMagic, "vboxsf"},
});

} // namespace

std::optional<std::string> networkFileSystemOfType(std::int64_t type)
{
    const auto number = static_cast<std::uint32_t>(type);
    for (const NetworkFileSystem& fileSystem : NetworkFileSystems) {
        if (fileSystem.type == number)
            return fileSystem.name;
    }
    return std::nullopt;
}

std::optional<std::string> networkFileSystemKind(const std::string& hostDirectory)
{
    struct statfs status
    {
    };
    if (retryOnInterrupt([&] { return ::statfs(hostDirectory.c_str(), &status); }) != 0)
        throw failureFromErrno(errno, "look at the file system of", hostDirectory);
    return networkFileSystemOfType(status.f_type);
}

} // namespace platform

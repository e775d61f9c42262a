// The kernel's file system type numbers, which only POSIX systems give.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_system_kind.h"
#include "platform/file_system_kind_posix.h"

namespace {

TEST(FileSystemKindPosixTest, MemoryFileSystemIsLocal)
{
    if (!std::filesystem::is_directory("/dev/shm"))
        GTEST_SKIP() << "this system has no /dev/shm";
    EXPECT_EQ(platform::networkFileSystemKind("/dev/shm"), std::nullopt);
}

// Type numbers as `stat -f -c %t` shows them on the mounts named.
TEST(FileSystemKindPosixTest, TypeNumbersOfRealMounts)
{
    struct Case
    {
        const char* mount;
        std::int64_t type;
        std::optional<std::string> kind;
    };
    const Case cases[] = {
        {"NFS v3 and v4", 0x6969, "nfs"},
        {"SMB 1 through cifs.ko", 0xff534d42, "cifs"},
        {"SMB 3 through cifs.ko", 0xfe534d42, "smb2"},
        // Where f_type is a signed 32-bit int, the same number arrives negative.
        {"SMB 1 on a 32-bit statfs", static_cast<std::int32_t>(0xff534d42), "cifs"},
        {"sshfs, rclone mount, bindfs", 0x65735546, "fuse"},
        {"WSL 2's Windows drives, QEMU's shared folders", 0x01021997, "9p"},
        {"CephFS", 0x00c36400, "ceph"},
        {"kAFS", 0x6b414653, "afs"},
        {"OpenAFS", 0x5346414f, "afs"},
        {"VirtualBox shared folder", 0x786f4256, "vboxsf"},
        {"ext4", 0xef53, std::nullopt},
        {"xfs", 0x58465342, std::nullopt},
        {"btrfs", 0x9123683e, std::nullopt},
        {"tmpfs", 0x01021994, std::nullopt},
        {"overlayfs of a container", 0x794c7630, std::nullopt},
        {"zfs", 0x2fc12fc1, std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(platform::networkFileSystemOfType(item.type), item.kind) << item.mount;
}

} // namespace

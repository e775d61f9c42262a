#pragma once

#include <optional>
#include <string>

namespace platform {

// The kind of network or user-space file system that holds the host directory ("nfs", "cifs",
// "fuse", ...; on Windows "network drive" or "network share"), or nothing for a file system of this
// machine's own disks or memory. Kernel locks and change notifications hold only within one machine
// (on FUSE only within one mount), so what relies on them asks this first. Throws Failure when the
// directory cannot be looked at.
std::optional<std::string> networkFileSystemKind(const std::string& hostDirectory);

} // namespace platform

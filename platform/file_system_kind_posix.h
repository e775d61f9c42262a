#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The name of the network or user-space file system whose statfs() type number is type, or nothing
// for any other. Only the low 32 bits count: the kernel's numbers are 32-bit, and where statfs'
// f_type is a signed int the large ones (CIFS's 0xFF534D42) arrive negative.
std::optional<std::string> networkFileSystemOfType(std::int64_t type);

} // namespace platform

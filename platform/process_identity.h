#pragma once

#include <cstdint>

namespace platform {

// The number the system knows this process by.
std::int64_t currentProcessId();

// Whether a process of that number runs and belongs to this user (on POSIX: one this process may
// signal, which for root is any). False for a number that names no process now.
bool ownProcessRunning(std::int64_t processId);

} // namespace platform

#pragma once

#include <cstdint>

#include "protocol/request_states.h"

namespace testsupport {

// A copy of C:\data\file-<id>.bin on node-a to C:\Documents\file-<id>.bin on Desk One, as the
// engine's states give it in that phase: a running one of 4,000,000 bytes at 1.5 MB/s, bytesDone
// of them copied; a failed one for want of room.
protocol::RequestState copyState(std::uint64_t id, protocol::RequestPhase phase, std::uint64_t bytesDone = 0);

} // namespace testsupport

/*
 * Builds the request state a test expects for copy number id. The names follow from id: id 7 gives
 * spool number "7" and file-7.bin. Only Running gets byte counts and rate, and only Failed gets a
 * reason; any other phase leaves them at their defaults.
 */
#include "tests/support/transfer_states.h"

#include <string>

namespace testsupport {

protocol::RequestState copyState(std::uint64_t id, protocol::RequestPhase phase, std::uint64_t bytesDone)
{
    const std::string name = "file-" + std::to_string(id) + ".bin";
    protocol::RequestState state;
    state.id = id;
    state.spoolNumber = std::to_string(id);
    state.action = "Copy";
    state.fromNode = "node-a";
    state.fromPath = "C:\\data\\" + name;
    state.toNode = "Desk One";
    state.toPath = "C:\\Documents\\" + name;
    state.phase = phase;
    if (phase == protocol::RequestPhase::Running) {
        state.bytesDone = bytesDone;
        state.bytesTotal = 4000000;
        state.bytesPerSecond = 1500000;
    }
    if (phase == protocol::RequestPhase::Failed)
        state.reason = "The disk is full";
    return state;
}

} // namespace testsupport

#pragma once

#include <functional>
#include <memory>

#include "engine/remote_link.h"
#include "platform/clock.h"

namespace engine {

// The one place where the engine's transport to remote machines is chosen; the build takes the file
// that makes the one its target has. Its daemon, if any, starts only when a remote node is first
// used, so an engine serving local nodes alone runs none. The link waits on clock, which outlives it,
// and gives up a wait on a machine once stopRequested (the engine's stop) says true.
std::unique_ptr<RemoteLink> makeRemoteLink(platform::Clock& clock, std::function<bool()> stopRequested);

} // namespace engine

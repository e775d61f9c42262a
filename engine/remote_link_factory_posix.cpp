/*
 * Makes the engine's remote link as an RcloneLink on the given clock, with hostRcloneSettings()
 * and the stop test moved in.
 */
#include "engine/remote_link_factory.h"

#include <utility>

#include "engine/rclone_link.h"

namespace engine {

std::unique_ptr<RemoteLink> makeRemoteLink(platform::Clock& clock, std::function<bool()> stopRequested)
{
    return std::make_unique<RcloneLink>(clock, hostRcloneSettings(), std::move(stopRequested));
}

} // namespace engine

/*
 * Makes the engine's remote link as an RcloneLink built with no arguments.
 */
#include "engine/remote_link_factory.h"

#include "engine/rclone_link.h"

namespace engine {

std::unique_ptr<RemoteLink> makeRemoteLink()
{
    return std::make_unique<RcloneLink>();
}

} // namespace engine

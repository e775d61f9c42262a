#include "engine/remote_link_factory.h"

#include "engine/rclone_link.h"

namespace engine {

std::unique_ptr<RemoteLink> makeRemoteLink(platform::Clock& clock)
{
    return std::make_unique<RcloneLink>(clock, hostRcloneSettings());
}

} // namespace engine

#include "engine/remote_link_factory.h"

#include "engine/no_remote_link.h"

namespace engine {

// The link to remote machines needs child processes and a loopback daemon that the Windows build does
// not have yet: local nodes work, and a remote node is refused with a clear message.
std::unique_ptr<RemoteLink> makeRemoteLink(platform::Clock&, std::function<bool()>)
{
    return std::make_unique<NoRemoteLink>();
}

} // namespace engine

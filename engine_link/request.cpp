#include "engine_link/request.h"

#include "databank/data.h"
#include "protocol/location.h"

namespace engine_link {

std::string writeRequest(databank::Data& data, const protocol::Request& request, Guarding guarding)
{
    return protocol::writeRequest(data, request,
                                  [guarding](const std::function<void()>& step) { runStep(guarding, step); });
}

void startListingCommand(databank::Data& data, const std::string& directory)
{
    const std::string command = protocol::listingCommand(data);
    if (!command.empty())
        data.services().processes.start(command, directory);
}

} // namespace engine_link

/*
 * Launches the listing command for one remote directory.
 */
#include "engine_link/listing_command.h"

#include "databank/data.h"
#include "protocol/location.h"

namespace engine_link {

void startListingCommand(databank::Data& data, const std::string& directory)
{
    const std::string command = protocol::listingCommand(data);
    // An empty command is skipped instead of started.
    if (!command.empty())
        data.services().processes.start(command, directory);
}

} // namespace engine_link

#include "engine_link/listing_command.h"

#include "databank/data.h"

namespace engine_link {

void startListingCommand(databank::Data& data, const std::string& directory)
{
    const std::string command = data.Query(databank::Data::LocationDatabank, "VORN_MOX_DRLS");
    if (!command.empty())
        data.services().processes.start(command, directory);
}

} // namespace engine_link

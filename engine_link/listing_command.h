#pragma once

#include <string>

namespace databank {
class Data;
}

namespace engine_link {

// Starts the listing command ("VORN_MOX_DRLS" of the location databank, read afresh each time) for
// a remote directory, without waiting for it. The directory is passed as one argument of its own,
// never through a shell, so no character of a remote name can run anything. An empty or absent
// command starts nothing. Throws platform::Failure when reading the command or starting it fails.
void startListingCommand(databank::Data& data, const std::string& directory);

} // namespace engine_link

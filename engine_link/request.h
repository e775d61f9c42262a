#pragma once

#include <string>

#include "engine_link/guarding.h"
#include "protocol/request.h"

namespace databank {
class Data;
}

namespace engine_link {

// What writing a request came to.
struct WrittenRequest
{
    std::string name;    // the request file; empty when none was made
    std::string failure; // why the first step that failed failed; empty when none did

    // Whether the engine has the whole request: a file was made and every key reached it.
    bool whole() const { return !name.empty() && failure.empty(); }
};

// Writes request for the engine (protocol::writeRequest), each databank call a step of its own:
// guarded, a failing step is skipped and the first failure kept (a failed naming leaves the name
// empty, so nothing at all is written); unguarded, the first failure ends the writing and is thrown,
// leaving the keys written so far.
WrittenRequest writeRequest(databank::Data& data, const protocol::Request& request, Guarding guarding);

// Starts the listing command ("VORN_MOX_DRLS" of the location databank, read afresh each time) for
// a remote directory, without waiting for it, before the directory's request is written. The
// directory is passed as one argument of its own, never through a shell, so no character of a
// remote name can run anything. An empty or absent command starts nothing. Throws platform::Failure
// when reading the command or starting it fails.
void startListingCommand(databank::Data& data, const std::string& directory);

} // namespace engine_link

#pragma once

#include <string>

#include "engine_link/guarding.h"
#include "protocol/request.h"

namespace databank {
class Data;
}

namespace engine_link {

// Writes request for the engine (protocol::writeRequest), each databank call a step of its own:
// guarded, a failing step is skipped (a failed naming leaves the name empty, so nothing at all is
// written); unguarded, the first failure ends the writing and is thrown, leaving the keys written so
// far. Gives the request file's name.
std::string writeRequest(databank::Data& data, const protocol::Request& request, Guarding guarding);

} // namespace engine_link

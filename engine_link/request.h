#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_link/guarding.h"

namespace databank {
class Data;
}

namespace engine_link {

// One request for the engine. A key left unset is one the action does not use and is not written;
// a key set to the empty text is still passed to Set, which then writes nothing for it.
struct Request
{
    std::optional<std::string> returnFile;
    std::optional<std::string> fromName;
    std::optional<std::string> fromPath;
    std::optional<std::string> toName;
    std::optional<std::string> toPath;
    std::string moxAction;

    // The keys to write with their values, in the order the engine relies on: "moxAction" last, so
    // a request file is complete exactly when it holds that key.
    std::vector<std::pair<std::string, std::string>> entries() const;
};

// A "Call_Directory" request for directory on node; node unset for a request that names none.
Request callDirectory(const std::string& returnFile, std::optional<std::string> node,
                      const std::string& directory);

// Writes request into a new numbered file of the engine's input directory ("VORN_MOX_Input" of the
// location databank), claimed first (Data::ClaimNumberedFile) so that two writers never share one,
// and gives that file's name. Each databank call is a step of its own: guarded,
// a failing step is skipped (a failed naming leaves the name empty, so nothing at all is written);
// unguarded, the first failure ends the writing and is thrown, leaving the keys written so far.
std::string writeRequest(databank::Data& data, const Request& request, Guarding guarding);

} // namespace engine_link

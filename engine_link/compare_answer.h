#pragma once

#include <optional>
#include <string>

#include "protocol/compare_rows.h"

namespace databank {
class Data;
}

namespace engine_link {

// A folder compare's answer as the window takes it from the return databank.
struct CompareAnswer
{
    std::string file;                              // the compare databank "CompareFile" names
    std::optional<protocol::CompareResult> result; // none when that databank is missing or unfinished
};

// The engine's answer to a folder compare once it is in place ("CompareNew" = "Yes"): the compare
// databank read whole, and "CompareNew" set to "No" so that it is taken once. Nothing while no new
// answer waits. Throws platform::Failure when the return databank cannot be read or written.
std::optional<CompareAnswer> takeCompareAnswer(databank::Data& data, const std::string& returnFile);

} // namespace engine_link

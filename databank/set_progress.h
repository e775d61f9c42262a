#pragma once

#include <optional>
#include <string>

namespace databank {

// What one call of Set did, gathered for its trace lines and its write-cache record.
struct SetProgress
{
    // The methods the call went through, in the words its trace line uses.
    std::string methods;
    // The value as written: as passed, or padded by an inscription.
    std::string valueWritten;
    // Bytes an inscription changed; none when the call did not inscribe.
    std::optional<int> inscribed;
    // File numbers of a rewrite: the new databank file and the swap file.
    std::optional<int> newFileNumber;
    std::optional<int> swapFileNumber;
};

} // namespace databank

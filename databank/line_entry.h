#pragma once

#include <string>

namespace databank {

// One entry found by line number; both texts are empty when no entry was found.
struct LineEntry
{
    std::string Key;
    std::string Value;

    friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

} // namespace databank

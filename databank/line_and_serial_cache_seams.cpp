#include <cstdint>
#include <optional>
#include <string>

#include "databank/data.h"

namespace databank {

// SerialCache, LineCache and LineCountCache come with the caches; until then every look-up misses
// and nothing is kept.

std::optional<std::int32_t> Data::cachedNextFreeSerial(const std::string&, const std::string&,
                                                       const std::string&)
{
    return std::nullopt;
}

void Data::recordNextFreeSerial(const std::string&, const std::string&, const std::string&, std::int32_t) {}

std::optional<LineEntry> Data::cachedLine(const std::string&, const std::string&, std::int32_t)
{
    return std::nullopt;
}

void Data::recordLine(const std::string&, const std::string&, std::int32_t, const LineEntry&) {}

std::optional<std::int32_t> Data::cachedLineCount(const std::string&, const std::string&)
{
    return std::nullopt;
}

void Data::recordLineCount(const std::string&, const std::string&, std::int32_t) {}

} // namespace databank

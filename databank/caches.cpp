#include <optional>
#include <string>

#include "databank/data.h"

namespace databank {

FileStamp Data::stampOf(const std::string& path)
{
    return FileStamp{m_services.files.stat(path)};
}

// The rings come with the caches; until then every look-up misses and nothing is kept.

std::optional<std::string> Data::cachedQuery(const std::string&, const std::string&, bool& fromWriteCache)
{
    fromWriteCache = false;
    return std::nullopt;
}

void Data::recordQuery(const std::string&, const std::string&, const std::string&) {}

bool Data::writeAlreadyCached(const std::string&, const std::string&, const std::string&)
{
    return false;
}

void Data::recordWrite(const std::string&, const std::string&, const std::string&) {}

} // namespace databank

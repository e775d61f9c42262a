#include "databank/data.h"

namespace databank {

void Data::writeBackTempDir()
{
    Set(LocationDatabank, "Temporary path", m_tempDir);
}

void Data::removeEmptyEntry(const std::string& name, const std::string& key)
{
    RemoveEntry(name, key);
}

} // namespace databank

#include "databank/data.h"

namespace databank {

void Data::writeBackTempDir()
{
    Set(LocationDatabank, "Temporary path", m_tempDir);
}

void Data::removeEmptyEntry(const std::string& name, const std::string& key)
{
    // While the temporary directory is still being settled there is nowhere to put a swap file.
    // The entry met then is "Temporary path" of the location databank, empty, and the write-back
    // that follows rewrites it.
    if (m_tempDir.empty())
        return;
    removeFoundEntry(name, key);
}

} // namespace databank

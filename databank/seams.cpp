#include "databank/data.h"

namespace databank {

// The writing side fills this with its Set of the location databank.
void Data::writeBackTempDir() {}

// The writing side fills this with its RemoveEntry.
void Data::removeEmptyEntry(const std::string&, const std::string&) {}

} // namespace databank

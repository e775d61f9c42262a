/*
 * Constructs a Data from its platform services; every other member keeps its declared default.
 */
#include "databank/data.h"

namespace databank {

Data::Data(platform::Services services) : m_services(services) {}

} // namespace databank

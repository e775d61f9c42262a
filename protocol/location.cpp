#include "protocol/location.h"

#include "databank/data.h"
#include "databank/text.h"

namespace protocol {

std::string inputDirectory(databank::Data& data)
{
    return data.Query(databank::Data::LocationDatabank, location_key::Input);
}

std::string returnDatabank(databank::Data& data)
{
    return data.Query(databank::Data::LocationDatabank, location_key::Return);
}

std::string listingCommand(databank::Data& data)
{
    return data.Query(databank::Data::LocationDatabank, location_key::ListingCommand);
}

std::string clusterSettings(databank::Data& data)
{
    return data.Query(databank::Data::LocationDatabank, location_key::ClusterSettings);
}

std::string clusterNodesDirectory(databank::Data& data)
{
    return data.Query(databank::Data::LocationDatabank, location_key::ClusterNodes);
}

std::string localDescription(databank::Data& data, const std::string& settings)
{
    return data.Query(settings, DescriptionKey);
}

NodeFileKind classifyNodeFile(const std::string& name)
{
    const std::string node = databank::upperCase(databank::trimBlanks(name));
    if (node.empty())
        return NodeFileKind::Blank;
    if (node == "OLMCREATE.DIR")
        return NodeFileKind::DirCheck;
    if (node == "0.0.0.0")
        return NodeFileKind::LocalNode;
    return NodeFileKind::Node;
}

} // namespace protocol

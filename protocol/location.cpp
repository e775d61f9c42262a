/*
 * Reads the location databank and a cluster settings databank, one Query per reader, giving values
 * exactly as written. Only transfersAtOnceNumber judges a value. classifyNodeFile sorts the names
 * found in the cluster-nodes directory.
 */
#include "protocol/location.h"

#include <algorithm>

#include "databank/data.h"
#include "databank/text.h"

namespace protocol {

// Each location reader queries databank::Data::LocationDatabank with its own key.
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
    // settings is a databank name, normally read first with clusterSettings, so callers make the
    // two reads in that order.
    return data.Query(settings, DescriptionKey);
}

std::string transfersAtOnce(databank::Data& data, const std::string& settings)
{
    return data.Query(settings, TransfersAtOnceKey);
}

std::string noProgressSeconds(databank::Data& data, const std::string& settings)
{
    return data.Query(settings, NoProgressSecondsKey);
}

std::string freeSpaceReserve(databank::Data& data, const std::string& settings)
{
    return data.Query(settings, FreeSpaceReserveKey);
}

std::optional<int> transfersAtOnceNumber(const std::string& text)
{
    // Two digits at most keep std::stoi in range and refuse signs and blanks: "07" gives 7, while
    // "0", "33" and "+5" give nothing.
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(text);
    return number >= 1 && number <= MostTransfersAtOnce ? std::optional<int>(number) : std::nullopt;
}

NodeFileKind classifyNodeFile(const std::string& name)
{
    // " olmcreate.dir " gives DirCheck; a name of blanks alone gives Blank.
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

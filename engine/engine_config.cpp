#include "engine/engine_config.h"

#include "databank/data.h"
#include "engine/request_failure.h"
#include "protocol/location.h"

namespace engine {

namespace {

// The directory holding directory ("C:\mox" for "C:\mox\in", "C:" for "C:\in").
std::string parentOf(const std::string& directory)
{
    const std::size_t slash = directory.find_last_of('\\');
    return slash == std::string::npos ? directory : directory.substr(0, slash);
}

} // namespace

std::string EngineConfig::rejectedDirectory() const
{
    return parentOf(inputDirectory) + "\\rejected";
}

std::string EngineConfig::logPath() const
{
    return parentOf(inputDirectory) + "\\mox-engine.log";
}

std::string EngineConfig::lockPath() const
{
    return parentOf(inputDirectory) + "\\mox-engine.lock";
}

EngineConfig readEngineConfig(databank::Data& data)
{
    EngineConfig config;
    const std::string input = protocol::inputDirectory(data);
    if (input.empty())
        throw RequestFailure(std::string("the location databank ") + databank::Data::LocationDatabank +
                             " names no input directory (" + protocol::location_key::Input + ")");
    config.inputDirectory = data.services().drives.absolute(input);
    config.returnDatabank = protocol::returnDatabank(data);
    config.nodesDirectory = protocol::clusterNodesDirectory(data);
    config.localDescription = protocol::localDescription(data, protocol::clusterSettings(data));
    return config;
}

} // namespace engine

#include "engine/engine_config.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "databank/data.h"
#include "engine/request_failure.h"
#include "protocol/engine_files.h"
#include "protocol/location.h"

namespace engine {

namespace {

// name in the directory that holds the input directory (the drive's root for "C:\in").
basics::WindowsPath besideInput(const std::string& inputDirectory, std::string_view name)
{
    return basics::WindowsPath(inputDirectory).parent() / name;
}

// A whole number from least to most in digits alone, else nothing.
std::optional<int> numberFrom(const std::string& text, int least, int most)
{
    const std::string digits = std::to_string(most);
    if (text.empty() || text.size() > digits.size() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(text);
    return number >= least && number <= most ? std::optional<int>(number) : std::nullopt;
}

} // namespace

basics::WindowsPath EngineConfig::rejectedDirectory() const
{
    return besideInput(inputDirectory, "rejected");
}

std::string EngineConfig::partialsPath() const
{
    return besideInput(inputDirectory, "mox-engine.partials").text();
}

std::string EngineConfig::stagingPath() const
{
    return besideInput(inputDirectory, "mox-engine.staging").text();
}

std::string EngineConfig::logPath() const
{
    return protocol::besideInputDirectory(inputDirectory, protocol::EngineLogName);
}

std::string EngineConfig::messagesPath() const
{
    return besideInput(inputDirectory, "mox-engine.messages").text();
}

std::string EngineConfig::statesPath() const
{
    return protocol::besideInputDirectory(inputDirectory, protocol::EngineStatesName);
}

std::string EngineConfig::cancelPath() const
{
    return protocol::besideInputDirectory(inputDirectory, protocol::EngineCancelName);
}

std::string EngineConfig::lockPath() const
{
    return protocol::besideInputDirectory(inputDirectory, protocol::EngineLockName);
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
    const std::string settings = protocol::clusterSettings(data);
    config.localDescription = protocol::localDescription(data, settings);
    const std::string transfers = protocol::transfersAtOnce(data, settings);
    if (const auto number = protocol::transfersAtOnceNumber(transfers))
        config.transfersAtOnce = *number;
    else if (!transfers.empty())
        config.settingsWarnings.push_back(
            "the cluster settings " + settings + " give the bad " + protocol::TransfersAtOnceKey + " " +
            transfers + " (a number from 1 to " + std::to_string(protocol::MostTransfersAtOnce) + "); " +
            std::to_string(config.transfersAtOnce) + " are used");
    const std::string noProgress = protocol::noProgressSeconds(data, settings);
    if (const auto number =
            numberFrom(noProgress, protocol::LeastNoProgressSeconds, protocol::MostNoProgressSeconds))
        config.noProgressSeconds = *number;
    else if (!noProgress.empty())
        config.settingsWarnings.push_back(
            "the cluster settings " + settings + " give the bad " + protocol::NoProgressSecondsKey + " " +
            noProgress + " (a number from " + std::to_string(protocol::LeastNoProgressSeconds) + " to " +
            std::to_string(protocol::MostNoProgressSeconds) + "); " +
            std::to_string(config.noProgressSeconds) + " are used");
    return config;
}

} // namespace engine

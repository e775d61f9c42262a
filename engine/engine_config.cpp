/*
 * Builds the engine's settings from the location databank. readEngineConfig resolves the input
 * directory to an absolute path and copies the return databank, nodes directory and local
 * description. It then parses three numeric cluster settings through takeNumber. takeNumber keeps
 * a field's default and records a warning when its text is not a whole number in range. Every path
 * accessor builds on the parent of the input directory, so all of the engine's own files sit
 * beside that directory rather than inside it.
 */
#include "engine/engine_config.h"

#include <algorithm>
#include <cstdint>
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
    // The name is joined to the parent and not to the input directory itself, so these files stay
    // out of the directory where requests arrive.
    return basics::WindowsPath(inputDirectory).parent() / name;
}

// A whole number from least to most in digits alone, else nothing.
std::optional<std::uint64_t> numberFrom(const std::string& text, std::uint64_t least, std::uint64_t most)
{
    // Capping the length at the digit count of most rejects overlong text before std::stoull runs.
    // For most 1048576 (7 digits), an 8-digit text fails here, while "9999999" parses and then
    // fails the range check. Requiring digits alone also refuses the signs and leading spaces that
    // stoull would otherwise accept.
    const std::string digits = std::to_string(most);
    if (text.empty() || text.size() > digits.size() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::uint64_t number = std::stoull(text);
    return number >= least && number <= most ? std::optional<std::uint64_t>(number) : std::nullopt;
}

// Takes what key of the cluster settings gives into value when it is a whole number from least to
// most; another text is passed over with a warning and value keeps its default.
template <typename Number>
void takeNumber(const std::string& settings, const char* key, const std::string& text, Number least,
                Number most, Number& value, std::vector<std::string>& warnings)
{
    // An empty text leaves value as it was, with no warning. Any other text outside the range is
    // warned about, naming value's current default. For example, "0" for transfersAtOnce, whose
    // least is 1, logs a warning and keeps 4.
    if (const auto number =
            numberFrom(text, static_cast<std::uint64_t>(least), static_cast<std::uint64_t>(most)))
        value = static_cast<Number>(*number);
    else if (!text.empty())
        warnings.push_back("the cluster settings " + settings + " give the bad " + key + " " + text +
                           " (a number from " + std::to_string(least) + " to " + std::to_string(most) +
                           "); " + std::to_string(value) + " are used");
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

// logPath, statesPath, cancelPath and lockPath take their names from the protocol constants
// through protocol::besideInputDirectory. The rejected, partials, staging and messages names are
// spelled out in this file.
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
    // The empty check comes before drives.absolute, so a missing entry fails with a message naming
    // the key rather than resolving an empty path.
    const std::string input = protocol::inputDirectory(data);
    if (input.empty())
        throw RequestFailure(std::string("the location databank ") + databank::Data::LocationDatabank +
                             " names no input directory (" + protocol::location_key::Input + ")");
    // Stored absolute so that every path derived from it later does not depend on the process's
    // current directory.
    config.inputDirectory = data.services().drives.absolute(input);
    config.returnDatabank = protocol::returnDatabank(data);
    config.nodesDirectory = protocol::clusterNodesDirectory(data);
    // The settings name is read once and passed to each cluster-settings lookup below.
    const std::string settings = protocol::clusterSettings(data);
    config.localDescription = protocol::localDescription(data, settings);
    // Each takeNumber leaves the struct's default on bad text. With all three bad, the engine runs
    // with 4 transfers, a 256 MB reserve and 60 seconds. The reserve's least is 0, so a reserve of
    // 0 is accepted.
    takeNumber(settings, protocol::TransfersAtOnceKey, protocol::transfersAtOnce(data, settings), 1,
               protocol::MostTransfersAtOnce, config.transfersAtOnce, config.settingsWarnings);
    takeNumber(settings, protocol::FreeSpaceReserveKey, protocol::freeSpaceReserve(data, settings),
               std::uint64_t{0}, EngineConfig::MostFreeSpaceReserveMB, config.freeSpaceReserveMB,
               config.settingsWarnings);
    takeNumber(settings, protocol::NoProgressSecondsKey, protocol::noProgressSeconds(data, settings),
               protocol::LeastNoProgressSeconds, protocol::MostNoProgressSeconds, config.noProgressSeconds,
               config.settingsWarnings);
    return config;
}

} // namespace engine

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basics/windows_path.h"
#include "engine/directory_listing.h"

namespace databank {
class Data;
}

namespace engine {

// Where the engine finds and leaves everything, read from the same location databank as MOXDESK.
struct EngineConfig
{
    std::string inputDirectory;   // "VORN_MOX_Input", fully qualified: where requests arrive
    std::string returnDatabank;   // "VORN_MOX_Return": the only databank answered into
    std::string nodesDirectory;   // "OLMK Cluster Nodes": one node file per node
    std::string localDescription; // "Describtion" of the cluster settings ("OLMK Settings")
    // "Transfers At Once" of the cluster settings: how many copies the engine runs at once.
    static constexpr int DefaultTransfersAtOnce = 4;
    int transfersAtOnce = DefaultTransfersAtOnce;
    // "Free Space Reserve MB" of the cluster settings: the free space a transfer leaves on the file
    // system it writes to, in MB of 2^20 bytes; a whole number up to MostFreeSpaceReserveMB.
    static constexpr std::uint64_t DefaultFreeSpaceReserveMB = 256;
    static constexpr std::uint64_t MostFreeSpaceReserveMB = 1048576;
    std::uint64_t freeSpaceReserveMB = DefaultFreeSpaceReserveMB;
    std::uint64_t freeSpaceReserveBytes() const { return freeSpaceReserveMB << 20; }
    // "No Progress Seconds" of the cluster settings: how long a transfer to or from a remote machine
    // may move no byte before it fails.
    static constexpr int DefaultNoProgressSeconds = 60;
    int noProgressSeconds = DefaultNoProgressSeconds;
    // What a listing takes at most (fixed; a test sets it low).
    ListingBounds listingBounds;
    // What is wrong with the cluster settings and was passed over, in words for the engine's log.
    std::vector<std::string> settingsWarnings;

    // The folder beside the input directory that takes requests the engine will not carry out.
    basics::WindowsPath rejectedDirectory() const;
    // The engine's own log, beside the input directory.
    std::string logPath() const;
    // The engine's own databank of the message boxes that wait for the window to show the last one.
    std::string messagesPath() const;
    // The engine's own databank of the partial files that copies are writing.
    std::string partialsPath() const;
    // The engine's own directory of files on their way to or from remote machines.
    std::string stagingPath() const;
    // The request states the engine publishes, and the cancels the window asks for.
    std::string statesPath() const;
    std::string cancelPath() const;
    // The lock file that keeps a second engine off the same input directory.
    std::string lockPath() const;
};

// Reads the location databank (and the cluster settings it names). Throws RequestFailure when it
// names no input directory, since the engine then has nothing to do. A bad "Transfers At Once",
// "Free Space Reserve MB" or "No Progress Seconds" does not keep the engine from starting: it runs
// with the default, and settingsWarnings says why.
EngineConfig readEngineConfig(databank::Data& data);

} // namespace engine

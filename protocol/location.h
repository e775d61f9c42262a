#pragma once

#include <optional>
#include <string>

namespace databank {
class Data;
}

namespace protocol {

// The location databank (databank::Data::LocationDatabank) tells both programs where everything is.
namespace location_key {
inline constexpr const char* Input = "VORN_MOX_Input";            // the engine's input directory
inline constexpr const char* Return = "VORN_MOX_Return";          // the return databank
inline constexpr const char* ListingCommand = "VORN_MOX_DRLS";    // started for each remote listing
inline constexpr const char* ClusterSettings = "OLMK Settings";   // the cluster settings databank
inline constexpr const char* ClusterNodes = "OLMK Cluster Nodes"; // one node file per node
inline constexpr const char* TemporaryPath = "Temporary path";    // the databank library's swap files
} // namespace location_key

// The cluster settings' key for this machine's node name, spelled as the settings spell it.
inline constexpr const char* DescriptionKey = "Describtion";

// How many copies may run at once: the cluster settings give it for the engine as a whole, a
// machine's node file for the copies to or from that machine. Either way a number from 1 to
// MostTransfersAtOnce.
inline constexpr const char* TransfersAtOnceKey = "Transfers At Once";
inline constexpr int MostTransfersAtOnce = 32;
// The number of copies a text gives: a whole number from 1 to MostTransfersAtOnce in digits, nothing
// else.
std::optional<int> transfersAtOnceNumber(const std::string& text);

// How long a transfer to or from a remote machine may go without a byte moving before it fails: a
// whole number of seconds from LeastNoProgressSeconds to MostNoProgressSeconds.
inline constexpr const char* NoProgressSecondsKey = "No Progress Seconds";
inline constexpr int LeastNoProgressSeconds = 5;
inline constexpr int MostNoProgressSeconds = 3600;
// The free space, in MB of 2^20 bytes, that a transfer must leave on the file system it writes to.
inline constexpr const char* FreeSpaceReserveKey = "Free Space Reserve MB";

// One reader per key, each a single Query, so that callers that run every databank call as a step
// of its own keep their order. Each throws platform::Failure when the read fails.
std::string inputDirectory(databank::Data& data);
std::string returnDatabank(databank::Data& data);
std::string listingCommand(databank::Data& data);
std::string clusterSettings(databank::Data& data);
std::string clusterNodesDirectory(databank::Data& data);
// "Describtion" of the cluster settings databank named settings (see clusterSettings).
std::string localDescription(databank::Data& data, const std::string& settings);
// "Transfers At Once" of the cluster settings databank named settings, as written.
std::string transfersAtOnce(databank::Data& data, const std::string& settings);
// "No Progress Seconds" of the cluster settings databank named settings, as written.
std::string noProgressSeconds(databank::Data& data, const std::string& settings);
// "Free Space Reserve MB" of the cluster settings databank named settings, as written.
std::string freeSpaceReserve(databank::Data& data, const std::string& settings);

// What a file name of the cluster-nodes directory stands for. Names are compared with the blanks
// around them trimmed and regardless of letter case.
enum class NodeFileKind {
    Blank,     // an empty or blank name
    DirCheck,  // "OLMCREATE.DIR", the directory's dircheck file
    LocalNode, // "0.0.0.0", the local node's own file
    Node,      // any other name: a node of the cluster
};
NodeFileKind classifyNodeFile(const std::string& name);

} // namespace protocol

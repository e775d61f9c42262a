#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databank {
class Data;
}

namespace protocol {

// The engine's states databank ("mox-engine.states" beside the input directory): the state of every
// request it has seen, published by a crash-safe replacement of the whole file, so that a reader
// sees one version or the next, never a part. It opens with "NextId", then one group of lines per
// request, each group opened by its "Id".
namespace states_key {
inline constexpr const char* NextId = "NextId";         // the id the next request seen will get
inline constexpr const char* Id = "Id";                 // a request's own id, never reused
inline constexpr const char* Spool = "Spool";           // its file's number in the input directory
inline constexpr const char* Action = "Action";         // as "moxAction" gives it
inline constexpr const char* FromNode = "FromNode";     // the source's node and path, when it has one
inline constexpr const char* FromPath = "FromPath";     //
inline constexpr const char* ToNode = "ToNode";         // the target's node and path
inline constexpr const char* ToPath = "ToPath";         //
inline constexpr const char* State = "State";           // one of the phase names below
inline constexpr const char* BytesDone = "BytesDone";   // running: how far the transfer has got
inline constexpr const char* BytesTotal = "BytesTotal"; //
inline constexpr const char* Speed = "Speed";           // running: bytes per second
inline constexpr const char* Reason = "Reason";         // failed: why, as the user is told
// A job over several files or whole folders:
inline constexpr const char* FilesDone = "FilesDone";     // running: files done of FilesTotal
inline constexpr const char* FilesTotal = "FilesTotal";   //
inline constexpr const char* CurrentFile = "CurrentFile"; // running: the file being copied, "/"-joined
inline constexpr const char* Copied = "Copied";           // finished: files now whole at the target
inline constexpr const char* Identical = "Identical";     // files left as identical
inline constexpr const char* Skipped = "Skipped";         // differing files left as the choice said
inline constexpr const char* Refused = "Refused";         // files that could not take their place
inline constexpr const char* FilesFailed = "FilesFailed"; // files not whole at the target
inline constexpr const char* LeftOut = "LeftOut";         // links and names a listing cannot carry
inline constexpr const char* Conflicts = "Conflicts";     // failed before writing: targets that differ
inline constexpr const char* Conflict = "Conflict";       // "Conflict1", ...: the first of them
// A sync:
inline constexpr const char* Changed =
    "Changed"; // rows refused as no longer as compared; "Changed1", ...: the first
} // namespace states_key

// The engine's cancel databank ("mox-engine.cancel" beside the input directory): the ids of requests
// the window wants stopped, as a list "Cancel1", "Cancel2", ... The engine drops each once it has
// dealt with it.
inline constexpr const char* CancelPrefix = "Cancel";

enum class RequestPhase { Waiting, Running, Done, Failed, Cancelled };

// "Waiting", "Running", "Done", "Failed", "Cancelled".
const char* phaseName(RequestPhase phase);
// The phase a name stands for (regardless of case); nothing for an unknown name.
std::optional<RequestPhase> phaseNamed(const std::string& name);
// Whether a request in this phase is over: done, failed or cancelled.
bool isFinished(RequestPhase phase);

// What a job over several files came to, file by file.
struct JobOutcome
{
    std::uint64_t copied = 0;    // files now whole at the target
    std::uint64_t identical = 0; // files left as the target had them already
    std::uint64_t skipped = 0;   // differing files left as the choice said
    std::uint64_t refused = 0;   // files that could not take their place (a folder stands there, ...)
    std::uint64_t failed = 0;    // files the job set out to copy that are not whole at the target
    std::uint64_t leftOut = 0;   // links and names a listing cannot carry, never copied
    std::uint64_t conflicts = 0; // targets that stand and differ, when the job stopped for them
    std::vector<std::string> firstConflicts; // their paths below the target's folder, the first few
    std::uint64_t changed{};               // a sync's rows left as their entries changed since the compare
    std::vector<std::string> firstChanged{};   // their paths, the first few

    bool operator==(const JobOutcome&) const = default;
};

struct RequestState
{
    std::uint64_t id = 0;
    std::string spoolNumber;
    std::string action;
    std::string fromNode;
    std::string fromPath;
    std::string toNode;
    std::string toPath;
    RequestPhase phase = RequestPhase::Waiting;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    double bytesPerSecond = 0;
    std::string reason;
    std::uint64_t filesDone = 0; // running, for a job over several files
    std::uint64_t filesTotal = 0;
    std::string currentFile{};
    std::optional<JobOutcome> job{}; // finished, for a job over several files

    bool operator==(const RequestState&) const = default;
};

struct RequestStates
{
    std::uint64_t nextId = 1;
    std::vector<RequestState> requests;

    bool operator==(const RequestStates&) const = default;
};

// A copy of one file refused because its target stands (without "Overwrite" Yes) fails with this
// text in its reason, described naming the target: "the target C:\a.txt on node-a exists; nothing
// was changed". The window reads it back to offer to replace the target.
std::string targetExistsText(const std::string& described);
// Whether request failed for that refusal.
bool refusedForExistingTarget(const RequestState& request);

// The databank lines of states. Line breaks in a text become blanks; keys without a value for the
// request's phase (the progress of a finished one, say) are left out.
std::vector<std::string> statesLines(const RequestStates& states);
// What the lines of a states databank hold. Keys match regardless of case; unknown keys and lines
// without "=" are passed over, so are lines before the first "Id" other than "NextId", and a group
// without a known "State" (a reader of an older or newer engine sees what it understands).
RequestStates parseStates(const std::vector<std::string>& lines);

// Replaces the states databank at path with states, in one crash-safe step. Throws platform::Failure.
void writeStates(databank::Data& data, const std::string& path, const RequestStates& states);
// The states the databank at path holds; none when it does not exist. Throws platform::Failure.
RequestStates readStates(databank::Data& data, const std::string& path);

// The ids the cancel databank's lines ask to stop, in file order.
std::vector<std::uint64_t> parseCancels(const std::vector<std::string>& lines);
// Adds id to the cancel databank at path (the window's side). Throws platform::Failure.
void requestCancel(databank::Data& data, const std::string& path, std::uint64_t id);
// The ids the cancel databank at path asks to stop. Throws platform::Failure.
std::vector<std::uint64_t> readCancels(databank::Data& data, const std::string& path);
// Removes the cancels of the ids in done in one crash-safe rewrite under the databank's guard, so
// that a cancel the window adds meanwhile stays (the engine's side). Throws platform::Failure.
void dropCancels(databank::Data& data, const std::string& path, const std::vector<std::uint64_t>& done);

} // namespace protocol

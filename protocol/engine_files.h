#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class DriveMap;
class FileSystem;
} // namespace platform

namespace protocol {

// The engine's own files beside its input directory ("VORN_MOX_Input"), which the window reads to
// tell whether an engine serves the directory.
inline constexpr const char* EngineLogName = "mox-engine.log";   // its log
inline constexpr const char* EngineLockName = "mox-engine.lock"; // locked while an engine runs
// The state of every request the engine has seen, and the ids the window asks it to stop (see
// protocol/request_states.h).
inline constexpr const char* EngineStatesName = "mox-engine.states";
inline constexpr const char* EngineCancelName = "mox-engine.cancel";

// What an engine writes into its lock file once it holds the lock: the number of its process, so
// that a lock held by another program (one that merely locked the file) is told from an engine's.
std::string engineLockIdentity(std::int64_t processId);
// The process number that a lock file's first line names, or nothing when it names none.
std::optional<std::int64_t> engineOfLockIdentity(const std::string& firstLine);
// Whether the lock file at lockPath, found locked, is held by another program than an engine of this
// user: it can be read, and its first line names no running process of this user. A lock file that
// cannot be read tells nothing (false), as when it was removed while an engine holds the directory.
bool lockHeldByAnotherProgram(platform::FileSystem& files, const std::string& lockPath);

// Refuses (platform::Failure of kind AccessDenied, saying why) an input directory, or a folder holding
// it, that another user may write (see platform::refuseSharedDirectory): the engine's files lie
// there (its log, lock, states, messages, partials, staging), and the requests, so that user could
// plant links in their places, read or answer requests, or hold the engine's lock. inputDirectory is
// in Windows form, taken from the current directory when relative. Both programs check at start.
void refuseSharedEngineFolders(const platform::DriveMap& drives, const std::string& inputDirectory);

// The path of name in the directory that holds the input directory (the drive's root for "C:\in").
std::string besideInputDirectory(const std::string& inputDirectory, std::string_view name);

// Whether a file of the input directory is a request: its name is a decimal number without sign or
// leading zeros, as the window names them. Other files are no requests.
bool isRequestName(const std::string& name);

} // namespace protocol

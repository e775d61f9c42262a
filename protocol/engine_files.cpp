/*
 * Holds helpers that both programs share about the engine's files: where they lie beside the input
 * directory, what an engine writes into its lock file and how that text is read back, and whether
 * a locked lock file belongs to a live engine of this user. They also refuse input folders that
 * other users may write, and recognise request file names. Text made by engineLockIdentity is
 * parsed by engineOfLockIdentity, which lockHeldByAnotherProgram uses on the lock file's first
 * line.
 */
#include "protocol/engine_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "basics/windows_path.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/private_directory.h"
#include "platform/process_identity.h"

namespace protocol {

std::string besideInputDirectory(const std::string& inputDirectory, std::string_view name)
{
    // Goes through the parent, so "C:\MOX\Input" with "mox-engine.lock" gives the lock file in
    // C:\MOX.
    return (basics::WindowsPath(inputDirectory).parent() / name).text();
}

namespace {

constexpr std::string_view LockIdentityWord = "mox-engine ";

} // namespace

std::string engineLockIdentity(std::int64_t processId)
{
    // Process 4242 gives "mox-engine 4242\r\n".
    return std::string(LockIdentityWord) + std::to_string(processId) + "\r\n";
}

std::optional<std::int64_t> engineOfLockIdentity(const std::string& firstLine)
{
    if (!firstLine.starts_with(LockIdentityWord))
        return std::nullopt;
    const char* first = firstLine.data() + LockIdentityWord.size();
    const char* last = firstLine.data() + firstLine.size();
    std::int64_t processId = 0;
    const auto [end, error] = std::from_chars(first, last, processId);
    // The number must fill the rest of the line and be positive: "mox-engine 4242" gives 4242,
    // while "mox-engine 42x", "mox-engine " and "mox-engine -5" give nothing.
    if (error != std::errc() || end != last || end == first || processId <= 0)
        return std::nullopt;
    return processId;
}

bool lockHeldByAnotherProgram(platform::FileSystem& files, const std::string& lockPath)
{
    std::string firstLine;
    try {
        files.open(lockPath, platform::OpenMode::Read)->readLine(firstLine);
    } catch (const platform::Failure&) {
        // A lock that cannot be opened or read counts as an engine's (false).
        return false;
    }
    const auto holder = engineOfLockIdentity(firstLine);
    // A first line naming no engine, or naming a process that no longer runs, means another
    // program holds the lock.
    return !holder || !platform::ownProcessRunning(*holder);
}

void refuseSharedEngineFolders(const platform::DriveMap& drives, const std::string& inputDirectory)
{
    const basics::WindowsPath input(drives.absolute(inputDirectory));
    // The input path is made absolute first, so its parent is the real enclosing folder; both
    // checks use host paths.
    platform::refuseSharedDirectory(drives.toHost(input.parent().text()), "The folder of the engine's files");
    platform::refuseSharedDirectory(drives.toHost(input.text()), "The input directory");
}

bool isRequestName(const std::string& name)
{
    // "17" is a request; "017", "0", "-3" and "" are not.
    return !name.empty() && name.front() != '0' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace protocol

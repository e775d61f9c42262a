#include "platform/process_identity.h"

#include "platform/host_calls_windows.h"

namespace platform {

std::int64_t currentProcessId()
{
    return GetCurrentProcessId();
}

bool ownProcessRunning(std::int64_t processId)
{
    if (processId <= 0 || processId > 0xFFFFFFFFLL)
        return false;
    // A process of another user cannot be opened for its exit code without rights of its own.
    const Handle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
    DWORD exitCode = 0;
    return process.valid() && GetExitCodeProcess(process.get(), &exitCode) && exitCode == STILL_ACTIVE;
}

} // namespace platform

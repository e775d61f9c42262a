#include "platform/process_identity.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace platform {

std::int64_t currentProcessId()
{
    return ::getpid();
}

bool ownProcessRunning(std::int64_t processId)
{
    // Signal 0 only asks whether the process could be signalled; EPERM means another user's.
    return processId > 0 && static_cast<pid_t>(processId) == processId &&
           ::kill(static_cast<pid_t>(processId), 0) == 0;
}

} // namespace platform

#include <atomic>

#include "platform/host_calls_windows.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

std::atomic<bool> stopRequestedFlag{false};
// Set when the program has let go of the StopSignals, that is when its loop has ended.
HANDLE loopEnded = nullptr;

// Console events arrive on a thread of their own. Ctrl+C and Ctrl+Break only ask; closing the
// console, logging off and shutting down end the process as soon as the handler returns, so the
// handler waits for the loop to finish its step first, within the few seconds the system allows.
BOOL WINAPI noteStop(DWORD event)
{
    stopRequestedFlag = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (loopEnded != nullptr)
            WaitForSingleObject(loopEnded, 4500);
    }
    return TRUE;
}

} // namespace

StopSignals::StopSignals()
{
    stopRequestedFlag = false;
    loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteStop, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(noteStop, FALSE);
    if (loopEnded != nullptr) {
        SetEvent(loopEnded);
        // A handler still waiting holds the event for a moment; the system reclaims it at exit.
    }
}

bool StopSignals::stopRequested() const
{
    return stopRequestedFlag;
}

} // namespace platform

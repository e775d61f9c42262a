#include <atomic>
#include <csignal>

#include "platform/host_calls_windows.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

std::atomic<bool> stopRequestedFlag{false};
// Set with the flag, so that a wait for a directory's changes ends at a stop as a POSIX wait does
// when a signal interrupts it.
const HANDLE stopEventHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
// Set when the program has let go of the StopSignals, that is when its loop has ended.
HANDLE loopEnded = nullptr;

// Console events arrive on a thread of their own. Ctrl+C and Ctrl+Break only ask; closing the
// console, logging off and shutting down end the process as soon as the handler returns, so the
// handler waits for the loop to finish its step first, within the few seconds the system allows.
void requestStop()
{
    stopRequestedFlag = true;
    SetEvent(stopEventHandle);
}

// The C library's signals, which a program can raise itself; Ctrl+C comes as a console event. The
// library takes a handler back once it has run, so it sets itself again for the next.
void noteSignal(int signal)
{
    std::signal(signal, noteSignal);
    requestStop();
}

BOOL WINAPI noteStop(DWORD event)
{
    requestStop();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (loopEnded != nullptr)
            WaitForSingleObject(loopEnded, 4500);
    }
    return TRUE;
}

} // namespace

HANDLE stopEvent()
{
    return stopEventHandle;
}

StopSignals::StopSignals()
{
    stopRequestedFlag = false;
    ResetEvent(stopEventHandle);
    std::signal(SIGTERM, noteSignal);
    std::signal(SIGINT, noteSignal);
    loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteStop, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(noteStop, FALSE);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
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

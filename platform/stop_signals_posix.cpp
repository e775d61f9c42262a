/*
 * Implements StopSignals on POSIX. Handlers for SIGTERM and SIGINT set a flag that stopRequested
 * reads, and write a byte into a non-blocking pipe whose read end stopSignalDescriptor returns, so
 * a wait on descriptors can wake at a stop. The constructor clears both the flag and the pipe
 * before installing the handler, and the destructor puts back the handlers it saved.
 */
#include "platform/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/host_calls_posix.h"

namespace platform {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;
struct sigaction previousTerminate
{
};
struct sigaction previousInterrupt
{
};

// The stop as a descriptor: the handler writes a byte, which stays until the next StopSignals.
std::array<int, 2> makeStopPipe()
{
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        ends = {-1, -1};
    return ends;
}

const std::array<int, 2> stopPipe = makeStopPipe();

void noteStop(int)
{
    // write may change errno inside the handler; restoring it leaves the interrupted code's errno
    // untouched.
    const int savedErrno = errno;
    stopSignalled = 1;
    if (stopPipe[1] >= 0) {
        // A full pipe already tells of the stop.
        [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], "s", 1);
    }
    errno = savedErrno;
}

void forgetEarlierStops()
{
    if (stopPipe[0] < 0)
        return;
    std::array<char, 64> bytes{};
    // Drains the non-blocking pipe until read returns 0 or -1 (for example, empty with EAGAIN).
    while (retryOnInterrupt([&] { return ::read(stopPipe[0], bytes.data(), bytes.size()); }) > 0) {
    }
}

} // namespace

int stopSignalDescriptor()
{
    return stopPipe[0];
}

StopSignals::StopSignals()
{
    stopSignalled = 0;
    forgetEarlierStops();
    struct sigaction action
    {
    };
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &previousTerminate);
    sigaction(SIGINT, &action, &previousInterrupt);
}

StopSignals::~StopSignals()
{
    sigaction(SIGTERM, &previousTerminate, nullptr);
    sigaction(SIGINT, &previousInterrupt, nullptr);
}

bool StopSignals::stopRequested() const
{
    return stopSignalled != 0;
}

} // namespace platform

#include "platform/stop_signals.h"

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;
struct sigaction previousTerminate
{
};
struct sigaction previousInterrupt
{
};

void noteStop(int)
{
    stopSignalled = 1;
}

} // namespace

StopSignals::StopSignals()
{
    stopSignalled = 0;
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

#pragma once

namespace platform {

// Turns SIGTERM and SIGINT into a request to stop that a loop polls, so that a long-running program
// finishes the step it is in and ends cleanly. One object at a time; it puts the previous handlers
// back when destroyed.
class StopSignals
{
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool stopRequested() const;
};

} // namespace platform

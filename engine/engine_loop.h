#pragma once

#include <functional>
#include <optional>

namespace engine {

class Engine;
class EngineLog;

// What the engine's loop waits on between its looks: requests arriving in the input directory, a stop,
// or a time.
class ArrivalWait
{
  public:
    virtual ~ArrivalWait() = default;
    // Whether an arrival would end a wait now; where none would (no watch, or one that misses other
    // machines' writes), the loop looks again every SlowLookSeconds.
    virtual bool wakesOnArrival() = 0;
    // Waits until something arrives, a stop comes or, when given, that many seconds pass.
    virtual void wait(std::optional<double> seconds) = 0;
};

// How often the loop looks where no arrival wakes it, and while the input directory cannot be read:
// a request waits at most this long, for a few system calls a second at rest.
constexpr double SlowLookSeconds = 1.0;
// How often the loop looks at rest all the same: an input directory removed and made again while the
// engine holds it open tells the watch nothing (the old one lives on until let go), and the engine
// must move its lock to the new one before another engine takes it.
constexpr double RestLookSeconds = 5.0;

// Runs the engine's loop until a stop, or until holdsInputDirectory says that another engine has
// taken the input directory (false then). Between its looks it sleeps until an arrival, a stop or
// the engine's next look (Engine::nextLook), at most RestLookSeconds (SlowLookSeconds where no
// arrival wakes it). A look that fails is logged once until the cause changes.
bool runUntilStopped(Engine& engine, const std::function<bool()>& holdsInputDirectory, EngineLog& log,
                     ArrivalWait& arrivals, const std::function<bool()>& stopRequested);

} // namespace engine

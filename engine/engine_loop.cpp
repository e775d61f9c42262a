/*
 * Drives the engine. Each pass checks the input-directory lock, runs one step, then waits for the
 * sooner of the engine's next look and a cap. SaidOnce keeps a repeating read failure to one log
 * line, and while it is troubled it holds the cap at SlowLookSeconds.
 */
#include "engine/engine_loop.h"

#include <algorithm>
#include <string>

#include "basics/said_once.h"
#include "engine/engine.h"
#include "engine/engine_log.h"
#include "platform/failure.h"

namespace engine {

bool runUntilStopped(Engine& engine, const std::function<bool()>& holdsInputDirectory, EngineLog& log,
                     ArrivalWait& arrivals, const std::function<bool()>& stopRequested)
{
    basics::SaidOnce failure;
    while (!stopRequested()) {
        if (!holdsInputDirectory())
            return false;
        try {
            engine.step(stopRequested);
            // A good pass clears failure, so the same error after a good pass is logged again.
            failure.clear();
        } catch (const platform::Failure& passFailure) {
            if (failure.shouldSay(passFailure.what()))
                log.write(std::string("cannot read the input directory: ") + passFailure.what());
        }
        const double most =
            failure.troubled() || !arrivals.wakesOnArrival() ? SlowLookSeconds : RestLookSeconds;
        // With nextLook 2.5 s and a cap of 5 s the wait is 2.5 s; with no next look it is the cap.
        arrivals.wait(std::min(engine.nextLook().value_or(most), most));
    }
    return true;
}

} // namespace engine

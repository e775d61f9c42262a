#pragma once

#include <utility>

#include "platform/failure.h"

namespace engine_link {

// How a handler runs its steps. A guarded handler skips a step that fails and goes on with the next
// one; in an unguarded handler the failure ends the handler and reaches its caller.
enum class Guarding { Guarded, Unguarded };

template <typename Step> void runStep(Guarding guarding, Step&& step)
{
    if (guarding == Guarding::Unguarded) {
        std::forward<Step>(step)();
        return;
    }
    try {
        std::forward<Step>(step)();
    } catch (const platform::Failure&) {
    }
}

} // namespace engine_link

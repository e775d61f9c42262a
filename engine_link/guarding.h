#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "platform/failure.h"

namespace engine_link {

// How a handler runs its steps. A guarded handler skips a step that fails and goes on with the next
// one; in an unguarded handler the failure ends the handler and reaches its caller. Only a
// platform::Failure is a step's failure: anything else is a fault of the program and never skipped.
enum class Guarding { Guarded, Unguarded };

// Hears the failures of guarded steps, which the handlers skip: the window says them in its log and
// its status bar.
class FailureSink
{
  public:
    virtual ~FailureSink() = default;
    virtual void heard(const platform::Failure& failure) = 0;
};

// While it lives, the failures of guarded steps on this thread go to sink; the sink heard before
// hears them again once it is gone. Without a sink a failure is skipped unheard.
//
// The sinks are kept per thread because the guarded steps have one thread: the window's. Its
// handlers, its panes, the poll tick, the program log and the host-key scan (a child process looked
// at from a timer) all run there; window/, engine_link/ and app/ start no thread, and the file
// watches' signals arrive there too. The engine, which does run work on threads of its own, is
// another program, and the build refuses it this library. So the window's sink hears every guarded
// step, with no lock, and a thread that never installed a sink (a test's worker) can neither reach
// the window's sink from outside the window's thread nor race with it.
class FailuresHeardBy
{
  public:
    explicit FailuresHeardBy(FailureSink& sink);
    ~FailuresHeardBy();
    FailuresHeardBy(const FailuresHeardBy&) = delete;
    FailuresHeardBy& operator=(const FailuresHeardBy&) = delete;

  private:
    FailureSink& m_sink;
};

// Tells the sink of this thread, when there is one, of a guarded step's failure.
void tellSkipped(const platform::Failure& failure);

// Runs step guarded: a failure ends the step and nothing else, and is told to the sink.
template <typename Step> void guarded(Step&& step)
{
    try {
        std::forward<Step>(step)();
    } catch (const platform::Failure& failure) {
        tellSkipped(failure);
    }
}

// Runs step as guarding says.
template <typename Step> void runStep(Guarding guarding, Step&& step)
{
    if (guarding == Guarding::Guarded)
        guarded(std::forward<Step>(step));
    else
        std::forward<Step>(step)();
}

// A guarded read: what read gives, or nothing when it fails.
template <typename Read> auto guardedRead(Read&& read)
{
    std::optional<std::decay_t<std::invoke_result_t<Read>>> value;
    guarded([&] { value.emplace(std::forward<Read>(read)()); });
    return value;
}

// A guarded test: the test's own result, or onFailure when its evaluation fails (the branch the
// handler's rules name, such as "a clash" or "a refresh is due").
template <typename Test> bool guardedTest(Test&& test, bool onFailure)
{
    return guardedRead(std::forward<Test>(test)).value_or(onFailure);
}

} // namespace engine_link

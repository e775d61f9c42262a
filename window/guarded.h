#pragma once

#include <utility>

#include "platform/failure.h"

namespace window {

// The window's handlers run guarded: a step that fails is skipped without a word and the handler
// goes on with its next step.
template <typename Step> void guarded(Step&& step)
{
    try {
        std::forward<Step>(step)();
    } catch (const platform::Failure&) {
    }
}

// A guarded test: the test's own result, or onFailure when its evaluation fails (the branch the
// handler's rules name, such as "a clash" or "a refresh is due").
template <typename Test> bool guardedTest(Test&& test, bool onFailure)
{
    try {
        return std::forward<Test>(test)();
    } catch (const platform::Failure&) {
        return onFailure;
    }
}

} // namespace window

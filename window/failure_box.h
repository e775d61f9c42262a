#pragma once

#include <string>

#include "platform/failure.h"

namespace window {

class Dialogs;

// Tells the user why a handler that stops at its first failure stopped: what could not be done,
// then, on a line of its own, the cause.
void showFailure(Dialogs& dialogs, const std::string& what, const platform::Failure& failure);

} // namespace window

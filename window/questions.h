#pragma once

#include <string>

#include "window/dialogs.h"

namespace window {

// Asks a confirmation: question, CR LF and the path concerned, with Yes and No and the stop icon.
// True only on the answer Yes.
bool confirmed(Dialogs& dialogs, const std::string& question, const std::string& path);

// Refuses to copy or rename a file onto its own name.
void refuseSameName(Dialogs& dialogs);

} // namespace window

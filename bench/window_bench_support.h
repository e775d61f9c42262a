#pragma once

#include <string>

#include "window/dialogs.h"

namespace windowbench {

// Answers every message box with OK at once.
class NoDialogs : public window::Dialogs
{
  public:
    int show(const std::string&, int, const std::string&) override { return window::button::Ok; }
};

// The main of a benchmark program with windows: the application object (offscreen unless the
// environment names a platform), then every benchmark registered.
int runWindowBenchmarks(int argc, char** argv);

} // namespace windowbench

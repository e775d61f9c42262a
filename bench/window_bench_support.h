#pragma once

#include <optional>
#include <string>
#include <vector>

#include "window/dialogs.h"

namespace windowbench {

// Answers every message box with OK at once, and closes every other question unanswered.
class NoDialogs : public window::Dialogs
{
  public:
    int show(const std::string&, int, const std::string&) override { return window::button::Ok; }
    std::optional<std::size_t> choose(const std::string&, const std::vector<std::string>&,
                                      const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> askText(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
};

// The main of a benchmark program with windows: the application object (offscreen unless the
// environment names a platform), then every benchmark registered.
int runWindowBenchmarks(int argc, char** argv);

} // namespace windowbench

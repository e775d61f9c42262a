#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/services.h"

namespace tools {

// Runs `databank` on its arguments (without the program's name). Gives the exit code: 0 on
// success, 1 on failure (the cause on err), 2 on wrong usage (the usage text on err).
int runTool(const std::vector<std::string>& arguments, platform::Services services, std::ostream& out,
            std::ostream& err);

} // namespace tools

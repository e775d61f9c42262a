#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace engine {

// What mox-engine's main() does: reads the arguments (--once, --help, --version), opens the
// location databank under $MOXDESK_PREFIX and runs the engine until SIGTERM or SIGINT, or for
// one pass with --once. Gives the exit status: 0 done, 1 failed, 2 bad arguments.
int runEngine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

} // namespace engine

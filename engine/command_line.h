#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system_kind.h"

namespace engine {

// Names the network or user-space file system that holds a host directory, or nothing for a local
// one; tests answer in place of the host.
using FileSystemKindCheck = std::function<std::optional<std::string>(const std::string& hostDirectory)>;

// What mox-engine's main() does: reads the arguments (--once, --allow-network-input, --help,
// --version), opens the location databank under $MOXDESK_PREFIX, refuses an input directory on a
// network file system (unless allowed), and runs the engine until SIGTERM or SIGINT, or for one pass
// with --once. Gives the exit status: 0 done, 1 failed or refused, 2 bad arguments.
int runEngine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
              const FileSystemKindCheck& networkFileSystemOf = platform::networkFileSystemKind);

} // namespace engine

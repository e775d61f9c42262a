#pragma once

#include <string>

namespace platform {

// This machine's name, or "localhost" when the system gives none.
std::string hostName();

} // namespace platform

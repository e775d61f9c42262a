#pragma once

#include <string>

#include "platform/clock.h"

namespace testsupport {

// Sets a host file's last-modified time to a local wall-clock date and time.
void setModified(const std::string& hostPath, const platform::DateTime& local);

} // namespace testsupport

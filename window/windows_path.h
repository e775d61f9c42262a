#pragma once

#include <string>

namespace window {

// directory with a "\" after it unless it already ends with one (a drive's root such as "C:\").
std::string withTrailingBackslash(const std::string& directory);

} // namespace window

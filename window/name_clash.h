#pragma once

#include <string>
#include <vector>

namespace window {

// True when at least one of names occurs anywhere inside text, regardless of case. A substring
// test, not a comparison of whole names: a listed "log" clashes with "C:\dir\catalog.txt".
bool nameClash(const std::vector<std::string>& names, const std::string& text);

} // namespace window

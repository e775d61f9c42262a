#pragma once

#include <cstdint>
#include <string>

namespace engine_link {

// A number as the program log writes it: the place of the sign (a blank, or "-"), the digits, and
// one blank after them: " 1 ", "-3 ".
std::string logNumber(std::int64_t number);

} // namespace engine_link

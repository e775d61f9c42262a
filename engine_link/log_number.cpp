/*
 * Formats numbers for the log so that their signs line up.
 */
#include "engine_link/log_number.h"

namespace engine_link {

std::string logNumber(std::int64_t number)
{
    const std::string digits = std::to_string(number);
    return (number < 0 ? digits : " " + digits) + " ";
}

} // namespace engine_link

/*
 * Gives the machine's name from gethostname, or "localhost" when the call fails or the name is
 * empty.
 */
#include "platform/host_name.h"

#include <climits>

#include <unistd.h>

namespace platform {

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the array keeps the final NUL, even when the name is truncated.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

} // namespace platform

#pragma once

#include <cerrno>

namespace platform {

// Runs a system call again for as long as a signal interrupts it; the one place that knows EINTR.
template <typename Call> auto retryOnInterrupt(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

} // namespace platform

#pragma once

#include <cstddef>
#include <string>

namespace platform {

// What a program needs to run a private service on 127.0.0.1 for itself: a port to offer it on,
// a check that it has started to listen, and secrets that only the two ends know.

// A TCP port of 127.0.0.1 that nothing listened on a moment ago. Another program may take it before
// the caller's service binds it: a service that fails to start on it is started again on another.
int freeLoopbackPort();
// Whether something accepts TCP connections on 127.0.0.1 at port.
bool loopbackAccepts(int port);
// byteCount bytes from the kernel's random source as lower-case hexadecimal digits.
std::string randomHex(std::size_t byteCount);

} // namespace platform

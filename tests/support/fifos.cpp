/*
 * Plants FIFOs for tests and frees readers blocked on them, on POSIX hosts only. On Windows both
 * calls do nothing, and makeFifo reports false.
 */
#include "tests/support/fifos.h"

#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

bool makeFifo(const std::string& hostPath)
{
#ifdef _WIN32
    (void)hostPath;
    return false;
#else
    // The FIFO is made readable and writable by its owner only. A failure, such as an existing
    // entry at the path, throws.
    if (::mkfifo(hostPath.c_str(), 0600) != 0)
        throw std::runtime_error("Cannot make the FIFO " + hostPath);
    return true;
#endif
}

void releaseFifoReader(const std::string& hostPath)
{
#ifdef _WIN32
    (void)hostPath;
#else
    // Opening write-only blocks until some reader has the FIFO open, so this call is meant for a
    // reader that is already waiting. A failed open is ignored.
    const int writer = ::open(hostPath.c_str(), O_WRONLY);
    if (writer >= 0)
        ::close(writer);
#endif
}

} // namespace testsupport

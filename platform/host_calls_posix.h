#pragma once

#include <cerrno>

#include "platform/file_system.h"

struct stat;

// Helpers of the platform's POSIX files alone (x_posix.cpp); the Windows files have theirs in
// host_calls_windows.h.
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

// What the host's stat() says about a file, in the platform's terms.
FileStat fileStatOf(const struct stat& status);

// A descriptor that becomes readable once a stop signal has come (StopSignals), so that a wait on
// descriptors ends at a stop even when the signal landed just before the wait began or on another
// thread.
int stopSignalDescriptor();

// A host file descriptor, closed when the object goes.
class Descriptor
{
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up to a new owner (a directory stream).
    int release();

  private:
    int m_fd;
};

// Renames without ever replacing the target (paths relative to the directory descriptors, or to the
// working directory with AT_FDCWD); -1 with errno set on failure, EEXIST for an existing target.
int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to);

} // namespace platform

#pragma once

namespace platform {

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

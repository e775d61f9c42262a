#pragma once

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace testsupport {

// The permission bits (with set-id and sticky bits) of what stands at hostPath, links not followed.
inline mode_t modeOf(const std::string& hostPath)
{
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(hostPath.c_str(), &status), 0) << hostPath;
    return status.st_mode & 07777;
}

// The process's umask for the life of a test, given back after it.
class Umask
{
  public:
    explicit Umask(mode_t mask) : m_before(::umask(mask)) {}
    ~Umask() { ::umask(m_before); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t m_before;
};

} // namespace testsupport

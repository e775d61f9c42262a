#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// What went wrong, in the terms callers act on; the operating system's own code rides along.
enum class FailureKind {
    NotFound,        // file, directory or drive missing
    AlreadyExists,   // a rename or exclusive create met a file at the target
    AccessDenied,    // permission, read-only file system, file in use
    NotReady,        // the drive's root does not exist
    InvalidArgument, // a bad argument (empty path, bad pattern, bad command line)
    Busy,            // another live writer holds the databank
    Io,              // any other operating-system failure (disk full, I/O error)
};

// The one failure type of every layer below the window. Operations throw it at the first failing
// step; what they had already written stays written.
class Failure : public std::runtime_error
{
  public:
    Failure(FailureKind kind, const std::string& message, int osError = 0);

    FailureKind kind() const { return m_kind; }
    int osError() const { return m_osError; }

  private:
    FailureKind m_kind;
    int m_osError;
};

// Builds the failure for errno value osError met while doing operation on path.
Failure failureFromErrno(int osError, const std::string& operation, const std::string& path);

} // namespace platform

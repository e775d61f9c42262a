#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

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
    LeadsOutside,    // a symbolic link would lead out of a confined tree
    NotRegularFile,  // a FIFO, device or socket where only a regular file is read or written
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

template <typename T> constexpr bool isUniquePointer = false;
template <typename T, typename D> constexpr bool isUniquePointer<std::unique_ptr<T, D>> = true;

// Runs action, for which a missing file means absence rather than failure (another program may
// remove a file at any moment). Gives what action gives, or nothing when it fails with NotFound:
// a null pointer for an action giving a pointer, an empty optional for one giving a value, false
// for one giving nothing (true when it ran through). Any other failure goes on to the caller.
template <typename Action> auto absentIfNotFound(Action&& action)
{
    using Result = std::invoke_result_t<Action&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            action();
            return true;
        } else if constexpr (isUniquePointer<Result>) {
            return action();
        } else {
            return std::optional<Result>(action());
        }
    } catch (const Failure& failure) {
        if (failure.kind() != FailureKind::NotFound)
            throw;
        if constexpr (std::is_void_v<Result>)
            return false;
        else if constexpr (isUniquePointer<Result>)
            return Result();
        else
            return std::optional<Result>();
    }
}

} // namespace platform

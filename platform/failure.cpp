/*
 * Turns errno values into the FailureKind callers act on, and builds the Failure that carries both
 * the kind and the errno.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Unlisted values, such as ENOSPC, fall to Io; EROFS and EISDIR count as AccessDenied.
FailureKind kindOf(int osError)
{
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
        return FailureKind::NotFound;
    case EEXIST:
    case ENOTEMPTY:
        return FailureKind::AlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EISDIR:
        return FailureKind::AccessDenied;
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP:
        return FailureKind::InvalidArgument;
    case EWOULDBLOCK:
        return FailureKind::Busy;
    default:
        return FailureKind::Io;
    }
}

} // namespace

Failure::Failure(FailureKind kind, const std::string& message, int osError)
    : std::runtime_error(message), m_kind(kind), m_osError(osError)
{
}

Failure failureFromErrno(int osError, const std::string& operation, const std::string& path)
{
    // Operation "open" on path "C:\DATA" gives "Cannot open C:\DATA: " followed by the system's
    // text for the errno.
    return Failure(kindOf(osError), "Cannot " + operation + " " + path + ": " + std::strerror(osError),
                   osError);
}

} // namespace platform

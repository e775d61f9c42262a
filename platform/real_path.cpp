/*
 * Resolves a host path as far as it exists. realHostPath strips trailing components until
 * canonical resolves what is left, then appends the stripped tail.
 */
#include "platform/real_path.h"

#include <cstdlib>

#include "platform/failure.h"

namespace platform {

namespace {

std::string canonical(const std::string& hostPath)
{
    // With a null buffer, realpath allocates the result, which free releases once it has been
    // copied.
    char* real = realpath(hostPath.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string result = real;
    std::free(real);
    return result;
}

} // namespace

std::string realHostPath(const std::string& hostPath)
{
    if (hostPath.empty() || hostPath.front() != '/')
        throw Failure(FailureKind::InvalidArgument, "Not an absolute host path: " + hostPath);
    std::string existing = hostPath;
    // Trailing slashes go first, so "/a/b/" becomes "/a/b" and rfind lands on the last component's
    // slash.
    while (existing.size() > 1 && existing.back() == '/')
        existing.pop_back();
    std::string missing;
    for (;;) {
        const std::string real = canonical(existing);
        if (!real.empty())
            return real == "/" && !missing.empty() ? missing : real + missing;
        const std::size_t slash = existing.rfind('/');
        missing = existing.substr(slash) + missing;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
}

} // namespace platform

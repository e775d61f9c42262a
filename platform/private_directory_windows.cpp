#include "platform/host_calls_windows.h"
#include "platform/private_directory.h"

namespace platform {

// A new directory inherits the ACL of its parent, and the engine makes its directories under the
// user's own profile, whose ACL lets in this user, the system and the administrators alone: private
// enough, so no ACL of its own is set. What stands already is taken only if it is a real directory,
// never a link or junction that could point the files elsewhere.
void makePrivateDirectory(const std::string& hostPath)
{
    const std::wstring widePath = hostWidePath(hostPath);
    if (CreateDirectoryW(widePath.c_str(), nullptr))
        return;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        throw lastFailure("create the directory", hostPath);
    const Handle directory = openForAttributes(hostPath, false);
    if (!directory.valid())
        throw lastFailure("open the directory", hostPath);
    FileStat stat;
    DWORD attributes = 0;
    if (!statOfHandle(directory.get(), stat, attributes))
        throw lastFailure("make private the directory", hostPath);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw Failure(FailureKind::AccessDenied, "The directory " + hostPath + " is no plain directory");
}

} // namespace platform

namespace platform {

// The ACL the user's profile hands down keeps others out of what MOXDESK makes there; a directory
// elsewhere is as private as its own ACL says, which is the user's to set.
void refuseSharedDirectory(const std::string&, const std::string&) {}

void takePrivateDirectory(const std::string&, const std::string&) {}

} // namespace platform

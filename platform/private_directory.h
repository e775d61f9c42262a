#pragma once

#include <string>

namespace platform {

// Makes a directory that only this user may enter, for files the engine keeps in transit and hands
// to other programs by path, or, when it stands already, takes it only if it is a directory (never a
// link): on POSIX one of this user, given mode 0700 again; on Windows the ACL it inherits from the
// user's profile, where the engine makes it, keeps others out. Throws Failure.
void makePrivateDirectory(const std::string& hostPath);

} // namespace platform

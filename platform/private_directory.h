#pragma once

#include <string>

namespace platform {

// Makes a directory that only this user may enter, for files the engine keeps in transit and hands
// to other programs by path: created with mode 0700, or, when it stands already, taken only if it
// is a directory of this user (never a link), and given mode 0700 again. Throws Failure.
void makePrivateDirectory(const std::string& hostPath);

} // namespace platform

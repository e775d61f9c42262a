#pragma once

#include <string>

namespace platform {

// Makes a directory that only this user may enter, for files the engine keeps in transit and hands
// to other programs by path, or, when it stands already, takes it only if it is a directory (never a
// link): on POSIX one of this user, given mode 0700 again; on Windows the ACL it inherits from the
// user's profile, where the engine makes it, keeps others out. Throws Failure.
void makePrivateDirectory(const std::string& hostPath);

// Refuses (Failure of kind AccessDenied, naming it as what and saying how to mend it) a directory
// that MOXDESK keeps its own files in when a user other than this one could write in it, and so
// plant files or links there or take the engine's lock: a directory of another user (root, who may
// write anywhere anyway, aside), or one its group may write (unless the group is this user's own) or
// anybody may. Links on the way are followed. A directory that is missing passes. On Windows the ACL
// the user's profile hands down decides, and nothing is looked at.
void refuseSharedDirectory(const std::string& hostPath, const std::string& what);

// refuseSharedDirectory, and then, when the directory is this user's, takes every access of its group
// and of others off it (mode 0700 at most), for a directory that holds MOXDESK's files alone (the
// prefix): a prefix made by an earlier build with the umask's 0755 becomes private at the next start.
void takePrivateDirectory(const std::string& hostPath, const std::string& what);

} // namespace platform

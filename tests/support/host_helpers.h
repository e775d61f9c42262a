#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What tests do to the host beside the platform's services, alike on POSIX hosts and on Windows.

// Whether the tests run on Windows, where drives are the system's and a prefix serves them as
// folders drive_c, drive_d, ... of its own.
#ifdef _WIN32
inline constexpr bool windowsHost = true;
#else
inline constexpr bool windowsHost = false;
#endif

// Sets and removes a variable of the process environment (on Windows an empty value removes it).
void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);
// Makes a changed TZ count for the local time of this process.
void readTimeZone();

// The local calendar time of a moment, as the C library gives it.
std::tm localCalendar(std::time_t moment);

// Sets a host file's modification time (seconds since the epoch and nanoseconds).
void setModifiedAt(const std::string& hostPath, std::int64_t seconds, std::int64_t fraction = 0);

// Makes a symbolic link at link leading to target, a directory link when directory is true. False
// when this host makes none: Windows lets only privileged accounts or developer mode make them, and
// Wine reports success and makes nothing.
bool makeLink(const std::string& target, const std::string& link, bool directory);
// Whether makeLink() works here, tried once; a test whose fixture needs links skips without them.
bool linksAvailable();
inline constexpr const char* NoLinks = "this host makes no symbolic links for this account";
// Whether the file system of a host directory clones files (reflinks: copies sharing their blocks on
// disk), tried there with a file of its own. Never on Windows, whose copies of staged files are plain.
bool reflinksAvailable(const std::string& hostDirectory);
inline constexpr const char* NoReflinks =
    "the file system of the test's folder makes no clones (reflinks: btrfs or xfs do)";
// Whether a symbolic link stands at path (the C++ library of the Windows compiler sees none).
bool isLink(const std::string& path);
// Removes the symbolic link at path itself, never what it leads to; nothing when no link stands there.
void removeLink(const std::string& path);

// Makes a file of the given size that takes no room on disk; gives why it cannot when the file system
// keeps no such files (the file is then gone again). A system that writes the zeros out (a C library
// may) is found out on the first gigabyte, not the whole size.
std::string makeSparseFile(const std::string& hostPath, std::uintmax_t bytes);
// Makes a file for copies that last: a copy writes every one of its bytes, as of a file without holes,
// yet it takes little room (a block of data at the start of each mebibyte, the holes between too short
// for a copy to keep). Gives why it cannot, as makeSparseFile does, or when the disk lacks the room
// a copy of it takes.
std::string makeLastingFile(const std::string& hostPath, std::uintmax_t bytes);
// The names in a host directory, hidden ones included, sorted; none when it is no directory.
std::vector<std::string> namesIn(const std::string& hostDirectory);

// Whether a handler of this program stands for SIGTERM in place of the default that ends it, so
// that raising the signal no longer ends the program. Only the thread that raises it may ask.
bool terminationHandled();

// Runs program as that many programs started at the same moment and gives the status each returned.
// On POSIX each is a process of its own, forked from this one; Windows has no fork, and there each is
// a thread, which contends for files as a process does (its locks and sharing modes hold per handle).
// A program that throws returns 2.
std::vector<int> runAtOnce(int programs, const std::function<int()>& program);

} // namespace testsupport

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/failure.h"
#include "platform/file_system.h"

// Helpers of the platform's Windows files alone (x_windows.cpp); the POSIX files have theirs in
// host_calls_posix.h.
namespace platform {

// Texts cross into Windows' wide-character calls here: the program's texts are UTF-8, the system's
// UTF-16. Bytes that are no UTF-8 become U+FFFD rather than failing the call.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);
// word quoted for a command line, so that the C runtime of the started program reads it back as one
// word, whatever blanks, quotes and backslashes it holds.
std::string quotedCommandWord(const std::string& word);

// A host path made ready for the wide calls: "/" made "\", and the long-path prefix for a fully
// qualified path, so that neither the 260-character limit nor the system's tidying (trailing dots
// and blanks dropped) changes which entry a path names. A component that is a device name ("CON",
// "nul.txt") fails with InvalidArgument: no path of the program ever reaches a device. So does a path
// that is not UTF-8: Windows names are UTF-16, and it has no form there but another name's.
std::wstring hostWidePath(const std::string& hostPath);

// A Windows handle, closed when the object goes.
class Handle
{
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }

  private:
    HANDLE m_handle;
};

// The system's words for Windows error code osError, without the closing full stop.
std::string messageOf(DWORD osError);
// Builds the failure for Windows error code osError met while doing operation on path.
Failure failureFromWindowsError(DWORD osError, const std::string& operation, const std::string& path);
// The failure of the calling thread's last Windows error.
Failure lastFailure(const std::string& operation, const std::string& path);

// Nanoseconds since the epoch of a Windows file time (100 ns units since 1601).
std::int64_t nanosecondsOfFileTime(std::int64_t fileTime);
std::int64_t fileTimeOfNanoseconds(std::int64_t nanoseconds);

// What the file system records about an open file; false with the last error set when it cannot tell.
bool statOfHandle(HANDLE file, FileStat& stat, DWORD& attributes);

// The path an open handle names now, as the system gives it (\\?\C:\...); empty with the last error
// set when it cannot tell.
std::wstring finalPathOf(HANDLE entry);

// Opens an existing host entry (a file or a directory) for a look at its attributes only, letting
// every other opener in. Follows links unless followLinks is false.
Handle openForAttributes(const std::string& hostPath, bool followLinks);

// Calls visit with each entry of a host directory but "." and ".."; gives the error that ended the
// listing early (ERROR_SUCCESS when it ran through, ERROR_PATH_NOT_FOUND for a missing directory).
// An exception from visit ends the listing, the search closed.
DWORD forEachEntry(const std::string& hostDirectory,
                   const std::function<void(const WIN32_FIND_DATAW&)>& visit);

// Hidden in a listing: a dot-file, or an entry the system marks hidden or its own.
bool isHiddenEntry(const std::string& name, DWORD attributes);

// Gives an entry a name that differs from its own only in case, by way of a name of its own, since
// the system may keep the old case when the names are equal regardless of it. False with the last
// error set; the entry keeps its old name then.
bool renameCase(const std::wstring& from, const std::wstring& to);

// An event set when a stop is requested, reset when a StopSignals is made; waits take it along so
// that a stop ends them.
HANDLE stopEvent();

} // namespace platform

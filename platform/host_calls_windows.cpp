/*
 * Implements the Windows helpers. Text is converted between UTF-8 and UTF-16, and host paths are
 * checked and prefixed before any wide call. Windows error codes become Failure kinds and
 * messages. Windows file times are converted to and from nanoseconds since 1970, and handles are
 * owned and closed by Handle. Directories are listed through FindFirstFileExW and renamed
 * case-only through a name set aside for the purpose.
 */
#include "platform/host_calls_windows.h"

#include <algorithm>
#include <utility>

#include "basics/name_match.h"
#include "basics/utf8_text.h"

namespace platform {

namespace {

// Windows counts file times from 1601; the program from 1970.
constexpr std::int64_t epochInFileTime = 116'444'736'000'000'000;

// Sorts Windows error codes into the program's failure kinds. Any code not named here counts as
// Io.
FailureKind kindOf(DWORD osError)
{
    switch (osError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
        return FailureKind::NotFound;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
        return FailureKind::NotReady;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
        return FailureKind::AlreadyExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
    // A file that is no program, which a POSIX host refuses to execute.
    case ERROR_BAD_EXE_FORMAT:
        return FailureKind::AccessDenied;
    case ERROR_LOCK_VIOLATION:
        return FailureKind::Busy;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CANT_RESOLVE_FILENAME:
        return FailureKind::InvalidArgument;
    default:
        return FailureKind::Io;
    }
}

} // namespace

// Backslashes are ordinary characters except right before a quote, the closing one included: only
// those runs are doubled.
std::string quotedCommandWord(const std::string& word)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes come right before the closing quote, so they are doubled: `c:\dir\`
    // gives `"c:\dir\\"`.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::wstring wideText(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // The first call, with no buffer, only measures the UTF-16 length. The second call fills a
    // string of exactly that size.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Text(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    // The same two steps as in wideText: the first call measures and the second fills.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with or without an extension: Windows opens
// the device for any of them wherever the path puts it.
bool isDeviceName(std::string_view name)
{
    // The stem runs up to the first dot, so "CON.tar.gz" is checked as "CON". A name without a dot
    // is checked whole.
    const std::string_view stem = name.substr(0, name.find('.'));
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (basics::equalsIgnoringCase(stem, device))
            return true;
    }
    // The stem must be exactly four characters ending in 1 to 9, so "COM1" and "lpt9" match, while
    // "COM0" and "COM10" do not.
    return stem.size() == 4 &&
           (basics::equalsIgnoringCase(stem.substr(0, 3), "COM") ||
            basics::equalsIgnoringCase(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::wstring hostWidePath(const std::string& hostPath)
{
    // wideText would make U+FFFD of such bytes: the call would reach another file, or make one.
    if (!basics::isUtf8(hostPath))
        throw Failure(FailureKind::InvalidArgument,
                      "A name that is not UTF-8 has no Windows form: " + hostPath);
    // Every component between separators is checked, the last one included, since start may equal
    // the size. For "C:/dir/aux.log" the components "C:", "dir" and "aux.log" are checked, and the
    // last one fails.
    for (std::size_t start = 0; start <= hostPath.size();) {
        const std::size_t end = std::min(hostPath.find_first_of("/\\", start), hostPath.size());
        if (isDeviceName(std::string_view(hostPath).substr(start, end - start)))
            throw Failure(FailureKind::InvalidArgument, "A device name is no file name: " + hostPath);
        start = end + 1;
    }
    std::wstring wide = wideText(hostPath);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    // Only drive paths such as "C:\..." are prefixed. UNC paths and relative paths are returned
    // unprefixed, with their separators turned to backslashes.
    const bool fullyQualified = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
    if (!fullyQualified)
        return wide;
    // The prefixed form takes the path as it stands: "." and ".." must be gone already.
    std::wstring tidy;
    tidy.reserve(wide.size());
    // Runs of backslashes collapse to one, since the prefixed form would keep an empty component.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\\' && !tidy.empty() && tidy.back() == L'\\')
            continue;
        tidy += wide[i];
    }
    // A trailing separator is dropped except on a drive root: "C:\a\\b\" becomes "\\?\C:\a\b",
    // while "C:\" stays "\\?\C:\".
    if (tidy.size() > 3 && tidy.back() == L'\\')
        tidy.pop_back();
    return L"\\\\?\\" + tidy;
}

Handle::Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}

Handle& Handle::operator=(Handle&& other) noexcept
{
    // The swap gives other the old handle, which its destructor closes.
    std::swap(m_handle, other.m_handle);
    return *this;
}

Handle::~Handle()
{
    // valid() treats both INVALID_HANDLE_VALUE and a null handle as empty, since Windows calls
    // return one or the other on failure.
    if (valid())
        CloseHandle(m_handle);
}

std::string messageOf(DWORD osError)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // text; the text is released with LocalFree once it has been copied.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, osError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "error " + std::to_string(osError);
    std::wstring message(text, length);
    LocalFree(text);
    // Trailing CR, LF and full stops are stripped, so "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return utf8Text(message);
}

Failure failureFromWindowsError(DWORD osError, const std::string& operation, const std::string& path)
{
    // The Windows code is kept as the failure's number next to its kind and message.
    return Failure(kindOf(osError), "Cannot " + operation + " " + path + ": " + messageOf(osError),
                   static_cast<int>(osError));
}

Failure lastFailure(const std::string& operation, const std::string& path)
{
    return failureFromWindowsError(GetLastError(), operation, path);
}

std::int64_t nanosecondsOfFileTime(std::int64_t fileTime)
{
    // The epoch is subtracted before scaling 100 ns units to nanoseconds, so a file time of
    // epochInFileTime + 10 gives 1000 ns.
    return (fileTime - epochInFileTime) * 100;
}

std::int64_t fileTimeOfNanoseconds(std::int64_t nanoseconds)
{
    // The division truncates, so the part of nanoseconds below 100 is lost.
    return nanoseconds / 100 + epochInFileTime;
}

bool statOfHandle(HANDLE file, FileStat& stat, DWORD& attributes)
{
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(file, &information) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times))
        return false;
    constexpr std::int64_t perSecond = 1'000'000'000;
    // All three times come from FileBasicInfo; the handle information gives the size, index and
    // volume.
    const std::int64_t modified = nanosecondsOfFileTime(times.LastWriteTime.QuadPart);
    // The change time moves with the content and with the attributes, as a POSIX inode's does.
    const std::int64_t changed = nanosecondsOfFileTime(
        times.ChangeTime.QuadPart != 0 ? times.ChangeTime.QuadPart : times.LastWriteTime.QuadPart);
    // The size, like the file index below, comes in two 32-bit halves that are joined high to low.
    stat.length = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stat.modifiedSeconds = modified / perSecond;
    stat.modifiedNanoseconds = modified % perSecond;
    stat.changedSeconds = changed / perSecond;
    stat.changedNanoseconds = changed % perSecond;
    stat.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    // The volume serial number serves as the device, so device and inode together identify the
    // file as they do on POSIX.
    stat.device = information.dwVolumeSerialNumber;
    attributes = information.dwFileAttributes;
    return true;
}

std::wstring finalPathOf(HANDLE entry)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(entry, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // A return of 0 is a failure, and the caller reads the last error.
        if (length == 0)
            return {};
        // A length below the buffer size is the path's length without its terminator. Otherwise
        // the buffer was too small, the length is the size needed, and the call is repeated with a
        // larger buffer.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

Handle openForAttributes(const std::string& hostPath, bool followLinks)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open directories. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself rather than its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return Handle(CreateFileW(hostWidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              flags, nullptr));
}

DWORD forEachEntry(const std::string& hostDirectory,
                   const std::function<void(const WIN32_FIND_DATAW&)>& visit)
{
    std::wstring pattern = hostWidePath(hostDirectory);
    // A separator is added only when one is missing, so "C:\" is not given a second one before
    // "*".
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // ERROR_FILE_NOT_FOUND from the first search means nothing matched "*", so the listing is
        // empty rather than failed.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    DWORD error = ERROR_SUCCESS;
    try {
        do {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L"..")
                visit(entry);
        } while (FindNextFileW(search, &entry));
    } catch (...) {
        FindClose(search);
        throw;
    }
    // FindNextFileW returned false, and ERROR_NO_MORE_FILES is its normal end; any other code
    // ended the listing early.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        error = GetLastError();
    FindClose(search);
    return error;
}

bool renameCase(const std::wstring& from, const std::wstring& to)
{
    // The first move gives the entry a name unlike both of its names. The second move then gives
    // it the wanted case under a name the system cannot treat as unchanged.
    const std::wstring aside = from + L".mox-case";
    if (!MoveFileExW(from.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    if (MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    // When the second move fails, the entry is moved back, and the second move's error is restored
    // as the last error.
    MoveFileExW(aside.c_str(), from.c_str(), MOVEFILE_WRITE_THROUGH);
    SetLastError(error);
    return false;
}

bool isHiddenEntry(const std::string& name, DWORD attributes)
{
    // A name basics counts as hidden, or either of the HIDDEN and SYSTEM attributes, is enough.
    return basics::isHiddenName(name) || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

} // namespace platform

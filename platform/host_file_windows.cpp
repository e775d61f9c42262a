/*
 * Implements HostFile on Windows over CreateFileW handles that share reading, writing and deleting
 * with every other opener. open maps each OpenMode to an access and a disposition, checks that the
 * entry's directory attribute matches the mode, and wraps the handle in Native. Reads and plain
 * writes move the file pointer. Positioned reads and writes take 1-based positions, go through an
 * OVERLAPPED offset, and then put the pointer back. Files lock the single byte that lockByte
 * names, while directories lock through the second handle kept in directoryLock.
 */
#include "platform/host_file.h"

#include <limits>

#include "platform/host_calls_windows.h"

namespace platform {

namespace {

// Both the ordinary open and the lockedElsewhere probe use this share mode, so neither is refused
// by other openers. Only a locker's handle, which withholds write sharing, can make the probe
// fail.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte lies far beyond any databank, where no reader or writer ever comes.
constexpr DWORD lockOffsetHigh = 0x40000000;

// Positions count from 1, so position 5 gives offset 4. Position 0 throws InvalidArgument naming
// path.
std::uint64_t offsetOf(std::uint64_t position, const std::string& path)
{
    if (position == 0)
        throw Failure(FailureKind::InvalidArgument, "Byte positions count from 1: " + path);
    return position - 1;
}

// Splits a 64-bit offset into the two DWORD halves of OVERLAPPED: offset 0x100000005 gives Offset
// 5 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Built fresh for every call, because LockFileEx and UnlockFileEx each take a pointer to their own
// OVERLAPPED.
OVERLAPPED lockByte()
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = lockOffsetHigh;
    return overlapped;
}

// Caps a size_t request at half the DWORD maximum so the count passed to ReadFile or WriteFile
// cannot be cut short by the cast. write and writeAt loop over larger amounts, and readSome simply
// returns fewer bytes.
DWORD chunkOf(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
}

// Opens a directory as a locker does; invalid with the last error set when it cannot. Lockers ask to
// add files, which only another locker's sharing mode refuses.
Handle openDirectoryLock(const std::string& hostPath, DWORD shareMode)
{
    return Handle(CreateFileW(hostWidePath(hostPath).c_str(), FILE_ADD_FILE | SYNCHRONIZE, shareMode, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

// handle serves every operation. hostPath is kept so a directory can be opened again as a locker.
// directory chooses which way tryLock and lockedElsewhere work.
struct HostFile::Native
{
    Handle handle;
    std::string hostPath;
    bool directory;
    // The second handle that locks a directory, while this file holds the lock.
    Handle directoryLock;
};

// The switch picks access rights and disposition per mode; Read keeps its defaults, opening an
// existing file for reading only.
std::unique_ptr<HostFile> HostFile::open(const std::string& hostPath, const std::string& path, OpenMode mode,
                                         FileNumber number)
{
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case OpenMode::Read:
        break;
    case OpenMode::Append:
        // Reading too, since a lock needs it: writes go to the end whatever the position.
        access = FILE_APPEND_DATA | GENERIC_READ;
        disposition = OPEN_ALWAYS;
        break;
    case OpenMode::Create:
        // OPEN_ALWAYS and a cut rather than CREATE_ALWAYS, which refuses a hidden file.
        access = GENERIC_WRITE | GENERIC_READ;
        disposition = OPEN_ALWAYS;
        break;
    case OpenMode::CreateExclusive:
    case OpenMode::CreatePrivate:
        access = GENERIC_WRITE | GENERIC_READ;
        disposition = CREATE_NEW;
        break;
    case OpenMode::ReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    // A directory can only be opened with FILE_FLAG_BACKUP_SEMANTICS, and only its attributes are
    // read.
    case OpenMode::Directory:
        access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        flags = FILE_FLAG_BACKUP_SEMANTICS;
        break;
    }
    Handle handle(
        CreateFileW(hostWidePath(hostPath).c_str(), access, shareAll, nullptr, disposition, flags, nullptr));
    if (!handle.valid())
        throw lastFailure("open", path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information))
        throw lastFailure("open", path);
    // A directory opened in a file mode fails with ERROR_ACCESS_DENIED, and a file opened in
    // Directory mode fails with ERROR_DIRECTORY.
    const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory != (mode == OpenMode::Directory))
        throw failureFromWindowsError(directory ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY, "open", path);
    // OPEN_ALWAYS keeps the old contents, so SetEndOfFile at the fresh pointer of 0 cuts the file
    // to empty.
    if (mode == OpenMode::Create && !SetEndOfFile(handle.get()))
        throw lastFailure("open", path);
    // The directory lock starts as an invalid Handle; tryLock fills it in.
    return std::unique_ptr<HostFile>(new HostFile(
        std::make_unique<Native>(std::move(handle), hostPath, directory, Handle()), path, std::move(number)));
}

HostFile::HostFile(std::unique_ptr<Native> native, std::string path, FileNumber number)
    : File(std::move(number)), m_native(std::move(native)), m_path(std::move(path))
{
}

HostFile::~HostFile() = default;

// Reads at the file pointer and advances it. A count of 0 from a synchronous ReadFile means the
// end of the file.
std::size_t HostFile::readSome(char* buffer, std::size_t size)
{
    DWORD count = 0;
    if (!ReadFile(m_native->handle.get(), buffer, chunkOf(size), &count, nullptr))
        throw lastFailure("read", path());
    return count;
}

// WriteFile may write less than asked, and chunkOf caps each call, so the loop drops the written
// prefix and repeats until nothing is left.
void HostFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD count = 0;
        if (!WriteFile(m_native->handle.get(), bytes.data(), chunkOf(bytes.size()), &count, nullptr))
            throw lastFailure("write", path());
        bytes.remove_prefix(count);
    }
}

// Returns the byte as 0 to 255, or -1 at or past the end, without disturbing sequential reads.
int HostFile::readByte(std::uint64_t position)
{
    // A positioned read moves the file pointer; lines read on from where they were.
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(m_native->handle.get(), none, &here, FILE_CURRENT))
        throw lastFailure("read", path());
    unsigned char byte = 0;
    DWORD count = 0;
    OVERLAPPED where = at(offsetOf(position, path()));
    const bool read = ReadFile(m_native->handle.get(), &byte, 1, &count, &where) != 0;
    // Taken before SetFilePointerEx, which can overwrite the last error.
    const DWORD error = GetLastError();
    SetFilePointerEx(m_native->handle.get(), here, nullptr, FILE_BEGIN);
    // A synchronous read past the end fails with ERROR_HANDLE_EOF; that case yields -1 rather than
    // a failure.
    if (!read && error != ERROR_HANDLE_EOF)
        throw failureFromWindowsError(error, "read", path());
    return read && count == 1 ? byte : -1;
}

void HostFile::writeByte(std::uint64_t position, unsigned char byte)
{
    const auto character = static_cast<char>(byte);
    writeAt(position, std::string_view(&character, 1));
}

// Writes bytes at a 1-based position, repeating for short writes, restores the pointer, then
// passes the 0-based start and the bytes to bufferWritten.
void HostFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(m_native->handle.get(), none, &here, FILE_CURRENT))
        throw lastFailure("write", path());
    const std::uint64_t start = offsetOf(position, path());
    std::uint64_t offset = start;
    for (std::string_view rest = bytes; !rest.empty();) {
        DWORD count = 0;
        OVERLAPPED where = at(offset);
        if (!WriteFile(m_native->handle.get(), rest.data(), chunkOf(rest.size()), &count, &where)) {
            // Built before the pointer is restored, so it carries WriteFile's error and not one
            // from SetFilePointerEx.
            const Failure failure = lastFailure("write", path());
            SetFilePointerEx(m_native->handle.get(), here, nullptr, FILE_BEGIN);
            throw failure;
        }
        // Without this, a call that keeps writing nothing would loop forever.
        if (count == 0)
            throw Failure(FailureKind::Io, "Cannot write " + path() + ": nothing was written");
        rest.remove_prefix(count);
        offset += count;
    }
    SetFilePointerEx(m_native->handle.get(), here, nullptr, FILE_BEGIN);
    bufferWritten(start, bytes);
}

void HostFile::sync()
{
    if (!FlushFileBuffers(m_native->handle.get()))
        throw lastFailure("flush", path());
}

// Moves the pointer to length, and SetEndOfFile cuts or extends the file there. The old pointer
// then returns even past the new end: with length 10 and pointer 50, the pointer stays at 50.
void HostFile::truncate(std::uint64_t length)
{
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(m_native->handle.get(), none, &here, FILE_CURRENT) ||
        !SetFilePointerEx(m_native->handle.get(), end, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(m_native->handle.get()))
        throw lastFailure("truncate", path());
    SetFilePointerEx(m_native->handle.get(), here, nullptr, FILE_BEGIN);
}

// A repeated call on a directory that already holds its lock returns true. The lock handle shares
// only reading and deleting, so another locker asking FILE_ADD_FILE gets ERROR_SHARING_VIOLATION,
// which means false. Files take an exclusive, non-waiting lock on the lock byte.
bool HostFile::tryLock()
{
    if (m_native->directory) {
        if (m_native->directoryLock.valid())
            return true;
        Handle lock = openDirectoryLock(m_native->hostPath, FILE_SHARE_READ | FILE_SHARE_DELETE);
        if (!lock.valid()) {
            if (GetLastError() == ERROR_SHARING_VIOLATION)
                return false;
            throw lastFailure("lock", path());
        }
        m_native->directoryLock = std::move(lock);
        return true;
    }
    OVERLAPPED where = lockByte();
    if (LockFileEx(m_native->handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where))
        return true;
    // Both errors mean another holder has the byte; any other error is a failure.
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    throw lastFailure("lock", path());
}

// A directory this file has locked is not locked elsewhere. Otherwise a probe that asks for
// FILE_ADD_FILE with full sharing is refused only by a locker's handle. For files, a shared
// non-waiting lock succeeds only when no exclusive lock holds the byte, and it is released at
// once.
bool HostFile::lockedElsewhere()
{
    if (m_native->directory) {
        if (m_native->directoryLock.valid())
            return false;
        const Handle look = openDirectoryLock(m_native->hostPath, shareAll);
        if (look.valid())
            return false;
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return true;
        throw lastFailure("lock", path());
    }
    OVERLAPPED where = lockByte();
    if (!LockFileEx(m_native->handle.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
            return true;
        throw lastFailure("lock", path());
    }
    where = lockByte();
    if (!UnlockFileEx(m_native->handle.get(), 0, 1, 0, &where))
        throw lastFailure("unlock", path());
    return false;
}

FileStat HostFile::stat()
{
    FileStat status;
    DWORD attributes = 0;
    // statOfHandle also fills in attributes, which stat does not use.
    if (!statOfHandle(m_native->handle.get(), status, attributes))
        throw lastFailure("read the attributes of", path());
    return status;
}

} // namespace platform

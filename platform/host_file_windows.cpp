#include "platform/host_file_windows.h"

#include <limits>

namespace platform {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte lies far beyond any databank, where no reader or writer ever comes.
constexpr DWORD lockOffsetHigh = 0x40000000;

std::uint64_t offsetOf(std::uint64_t position, const std::string& path)
{
    if (position == 0)
        throw Failure(FailureKind::InvalidArgument, "Byte positions count from 1: " + path);
    return position - 1;
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

OVERLAPPED lockByte()
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = lockOffsetHigh;
    return overlapped;
}

DWORD chunkOf(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
}

} // namespace

std::unique_ptr<WindowsFile> WindowsFile::open(const std::string& hostPath, const std::string& path,
                                               OpenMode mode, FileNumber number)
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
    const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory != (mode == OpenMode::Directory))
        throw failureFromWindowsError(directory ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY, "open", path);
    if (mode == OpenMode::Create && !SetEndOfFile(handle.get()))
        throw lastFailure("open", path);
    return std::unique_ptr<WindowsFile>(
        new WindowsFile(std::move(handle), hostPath, path, directory, std::move(number)));
}

WindowsFile::WindowsFile(Handle handle, std::string hostPath, std::string path, bool directory,
                         FileNumber number)
    : BufferedFile(std::move(number), std::move(path)), m_handle(std::move(handle)),
      m_hostPath(std::move(hostPath)), m_directory(directory)
{
}

std::size_t WindowsFile::readSome(char* buffer, std::size_t size)
{
    DWORD count = 0;
    if (!ReadFile(m_handle.get(), buffer, chunkOf(size), &count, nullptr))
        throw lastFailure("read", path());
    return count;
}

void WindowsFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD count = 0;
        if (!WriteFile(m_handle.get(), bytes.data(), chunkOf(bytes.size()), &count, nullptr))
            throw lastFailure("write", path());
        bytes.remove_prefix(count);
    }
}

int WindowsFile::readByte(std::uint64_t position)
{
    // A positioned read moves the file pointer; lines read on from where they were.
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(m_handle.get(), none, &here, FILE_CURRENT))
        throw lastFailure("read", path());
    unsigned char byte = 0;
    DWORD count = 0;
    OVERLAPPED where = at(offsetOf(position, path()));
    const bool read = ReadFile(m_handle.get(), &byte, 1, &count, &where) != 0;
    const DWORD error = GetLastError();
    SetFilePointerEx(m_handle.get(), here, nullptr, FILE_BEGIN);
    if (!read && error != ERROR_HANDLE_EOF)
        throw failureFromWindowsError(error, "read", path());
    return read && count == 1 ? byte : -1;
}

void WindowsFile::writeByte(std::uint64_t position, unsigned char byte)
{
    const auto character = static_cast<char>(byte);
    writeAt(position, std::string_view(&character, 1));
}

void WindowsFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(m_handle.get(), none, &here, FILE_CURRENT))
        throw lastFailure("write", path());
    const std::uint64_t start = offsetOf(position, path());
    std::uint64_t offset = start;
    for (std::string_view rest = bytes; !rest.empty();) {
        DWORD count = 0;
        OVERLAPPED where = at(offset);
        if (!WriteFile(m_handle.get(), rest.data(), chunkOf(rest.size()), &count, &where)) {
            const Failure failure = lastFailure("write", path());
            SetFilePointerEx(m_handle.get(), here, nullptr, FILE_BEGIN);
            throw failure;
        }
        if (count == 0)
            throw Failure(FailureKind::Io, "Cannot write " + path() + ": nothing was written");
        rest.remove_prefix(count);
        offset += count;
    }
    SetFilePointerEx(m_handle.get(), here, nullptr, FILE_BEGIN);
    bufferWritten(start, bytes);
}

void WindowsFile::sync()
{
    if (!FlushFileBuffers(m_handle.get()))
        throw lastFailure("flush", path());
}

void WindowsFile::truncate(std::uint64_t length)
{
    LARGE_INTEGER here{};
    LARGE_INTEGER none{};
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(m_handle.get(), none, &here, FILE_CURRENT) ||
        !SetFilePointerEx(m_handle.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle.get()))
        throw lastFailure("truncate", path());
    SetFilePointerEx(m_handle.get(), here, nullptr, FILE_BEGIN);
}

Handle WindowsFile::openDirectoryLock(DWORD shareMode) const
{
    // Lockers ask to add files, which only another locker's sharing mode refuses.
    return Handle(CreateFileW(hostWidePath(m_hostPath).c_str(), FILE_ADD_FILE | SYNCHRONIZE, shareMode,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool WindowsFile::tryLock()
{
    if (m_directory) {
        if (m_directoryLock.valid())
            return true;
        Handle lock = openDirectoryLock(FILE_SHARE_READ | FILE_SHARE_DELETE);
        if (!lock.valid()) {
            if (GetLastError() == ERROR_SHARING_VIOLATION)
                return false;
            throw lastFailure("lock", path());
        }
        m_directoryLock = std::move(lock);
        return true;
    }
    OVERLAPPED where = lockByte();
    if (LockFileEx(m_handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    throw lastFailure("lock", path());
}

bool WindowsFile::lockedElsewhere()
{
    if (m_directory) {
        if (m_directoryLock.valid())
            return false;
        const Handle look = openDirectoryLock(shareAll);
        if (look.valid())
            return false;
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return true;
        throw lastFailure("lock", path());
    }
    OVERLAPPED where = lockByte();
    if (!LockFileEx(m_handle.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
            return true;
        throw lastFailure("lock", path());
    }
    where = lockByte();
    if (!UnlockFileEx(m_handle.get(), 0, 1, 0, &where))
        throw lastFailure("unlock", path());
    return false;
}

FileStat WindowsFile::stat()
{
    FileStat status;
    DWORD attributes = 0;
    if (!statOfHandle(m_handle.get(), status, attributes))
        throw lastFailure("read the attributes of", path());
    return status;
}

} // namespace platform

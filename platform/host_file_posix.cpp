/*
 * Gives the platform's File on POSIX over one open descriptor. HostFile::open turns an OpenMode
 * into open() flags through openFlags and openOrCreate, refuses a directory unless the mode asks
 * for one, and narrows a file it made to mode 0600. Every later call then goes straight to that
 * descriptor, is retried on interruption, and turns a failing result into a failure that names
 * path. Positions given to readByte, writeByte and writeAt count from 1.
 */
#include "platform/host_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/host_calls_posix.h"

namespace platform {

namespace {

// Turns a 1-based position into a 0-based offset: position 1 gives offset 0, and position 0 is
// refused with a failure naming path.
off_t offsetOf(std::uint64_t position, const std::string& path)
{
    if (position == 0)
        throw Failure(FailureKind::InvalidArgument, "Byte positions count from 1: " + path);
    return static_cast<off_t>(position - 1);
}

int openFlags(OpenMode mode)
{
    switch (mode) {
    case OpenMode::Read:
        return O_RDONLY;
    case OpenMode::Append:
        return O_WRONLY | O_APPEND | O_CREAT;
    case OpenMode::Create:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::CreateExclusive:
    // Both modes fail the open when the name already stands, since O_EXCL refuses an existing
    // entry.
    case OpenMode::CreatePrivate:
        return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::ReadWrite:
        return O_RDWR;
    case OpenMode::Directory:
        return O_RDONLY | O_DIRECTORY;
    }
    // Reached only by a value outside the listed cases, which then opens read-only.
    return O_RDONLY;
}

// Every file the programs make holds their own data (databanks, logs, requests, locks): only their
// user may read or write it.
constexpr mode_t PrivateFileMode = 0600;

// Opens the file as mode asks; created tells whether this open made it. Most opens find the file (a
// databank appended to, a log): it is looked for first, and made, exclusively, only when missing, so
// that a file that stood already keeps its mode.
Descriptor openOrCreate(const std::string& hostPath, OpenMode mode, bool& created)
{
    // O_CLOEXEC keeps the descriptor out of programs started by exec; modes without O_CREAT (Read,
    // ReadWrite, Directory) open at once below.
    const int flags = openFlags(mode) | O_CLOEXEC;
    if ((flags & O_CREAT) == 0)
        return Descriptor(retryOnInterrupt([&] { return ::open(hostPath.c_str(), flags); }));
    if ((flags & O_EXCL) != 0) {
        Descriptor fd(retryOnInterrupt([&] { return ::open(hostPath.c_str(), flags, PrivateFileMode); }));
        created = fd.valid();
        return fd;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The look for an existing file drops O_CREAT but keeps O_TRUNC, so Create still empties a
        // file it finds; a success or any error but ENOENT ends here.
        Descriptor fd(retryOnInterrupt([&] { return ::open(hostPath.c_str(), flags & ~O_CREAT); }));
        if (fd.valid() || errno != ENOENT)
            return fd;
        // O_TRUNC is dropped because a file made now is empty anyway.
        fd = Descriptor(retryOnInterrupt(
            [&] { return ::open(hostPath.c_str(), (flags & ~O_TRUNC) | O_EXCL, PrivateFileMode); }));
        if (fd.valid()) {
            created = true;
            return fd;
        }
        // Made by another between the two looks: opened as it stands at the next attempt.
        if (errno != EEXIST)
            return fd;
    }
    // What stands there leads nowhere (a dangling link): opened as any program opens it.
    return Descriptor(retryOnInterrupt([&] { return ::open(hostPath.c_str(), flags, PrivateFileMode); }));
}

} // namespace

struct HostFile::Native
{
    Descriptor fd;
};

std::unique_ptr<HostFile> HostFile::open(const std::string& hostPath, const std::string& path, OpenMode mode,
                                         FileNumber number)
{
    bool created = false;
    // created stays false unless openOrCreate made the file with this open.
    Descriptor fd = openOrCreate(hostPath, mode, created);
    if (!fd.valid())
        throw failureFromErrno(errno, "open", path);
    struct stat status
    {
    };
    const bool statFailed = ::fstat(fd.get(), &status) != 0;
    // A directory is refused with EISDIR in every mode but Directory, which gets its check from
    // O_DIRECTORY.
    const bool wrongKind = !statFailed && mode != OpenMode::Directory && S_ISDIR(status.st_mode);
    if (statFailed || wrongKind)
        throw failureFromErrno(wrongKind ? EISDIR : errno, "open", path);
    // Whatever umask the program was started with: a file it makes is its user's alone.
    if (created && (status.st_mode & 0777) != PrivateFileMode && ::fchmod(fd.get(), PrivateFileMode) != 0)
        throw failureFromErrno(errno, "make private", path);
    return std::unique_ptr<HostFile>(
        new HostFile(std::make_unique<Native>(std::move(fd)), path, std::move(number)));
}

HostFile::HostFile(std::unique_ptr<Native> native, std::string path, FileNumber number)
    : File(std::move(number)), m_native(std::move(native)), m_path(std::move(path))
{
}

HostFile::~HostFile() = default;

// Reads at the descriptor's current offset and returns how many bytes came, at most size, with 0
// at end of file.
std::size_t HostFile::readSome(char* buffer, std::size_t size)
{
    const ssize_t count = retryOnInterrupt([&] { return ::read(m_native->fd.get(), buffer, size); });
    if (count < 0)
        throw failureFromErrno(errno, "read", path());
    return static_cast<std::size_t>(count);
}

void HostFile::write(std::string_view bytes)
{
    // write may take fewer bytes than given, so the rest goes again until nothing remains.
    while (!bytes.empty()) {
        const ssize_t count =
            retryOnInterrupt([&] { return ::write(m_native->fd.get(), bytes.data(), bytes.size()); });
        if (count < 0)
            throw failureFromErrno(errno, "write", path());
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

int HostFile::readByte(std::uint64_t position)
{
    unsigned char byte = 0;
    const off_t offset = offsetOf(position, path());
    const ssize_t count = retryOnInterrupt([&] { return ::pread(m_native->fd.get(), &byte, 1, offset); });
    if (count < 0)
        throw failureFromErrno(errno, "read", path());
    // Gives the byte as 0 to 255, or -1 when position lies past the end; pread leaves the
    // descriptor's offset as it was.
    return count == 0 ? -1 : byte;
}

void HostFile::writeByte(std::uint64_t position, unsigned char byte)
{
    const auto character = static_cast<char>(byte);
    writeAt(position, std::string_view(&character, 1));
}

void HostFile::writeAt(std::uint64_t position, std::string_view bytes)
{
    const auto start = static_cast<std::uint64_t>(offsetOf(position, path()));
    std::uint64_t at = start;
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t count = retryOnInterrupt(
            [&] { return ::pwrite(m_native->fd.get(), rest.data(), rest.size(), static_cast<off_t>(at)); });
        if (count < 0)
            throw failureFromErrno(errno, "write", path());
        // Without this check a write that takes nothing would repeat forever.
        if (count == 0)
            throw Failure(FailureKind::Io, "Cannot write " + path() + ": nothing was written");
        rest.remove_prefix(static_cast<std::size_t>(count));
        at += static_cast<std::uint64_t>(count);
    }
    // Called with the 0-based start only once every byte is on the file; a failure above skips it.
    bufferWritten(start, bytes);
}

void HostFile::sync()
{
    if (retryOnInterrupt([&] { return ::fsync(m_native->fd.get()); }) != 0)
        throw failureFromErrno(errno, "flush", path());
}

void HostFile::truncate(std::uint64_t length)
{
    if (retryOnInterrupt([&] { return ::ftruncate(m_native->fd.get(), static_cast<off_t>(length)); }) != 0)
        throw failureFromErrno(errno, "truncate", path());
}

bool HostFile::tryLock()
{
    // An exclusive lock taken without waiting: true when this descriptor now holds it, false when
    // another holds a lock on the file.
    if (retryOnInterrupt([&] { return ::flock(m_native->fd.get(), LOCK_EX | LOCK_NB); }) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    throw failureFromErrno(errno, "lock", path());
}

bool HostFile::lockedElsewhere()
{
    // A shared lock without waiting fails only while another holds an exclusive lock, so shared
    // holders elsewhere answer false.
    if (retryOnInterrupt([&] { return ::flock(m_native->fd.get(), LOCK_SH | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK)
            return true;
        throw failureFromErrno(errno, "lock", path());
    }
    // The probe's shared lock is let go again before answering.
    if (::flock(m_native->fd.get(), LOCK_UN) != 0)
        throw failureFromErrno(errno, "unlock", path());
    return false;
}

FileStat HostFile::stat()
{
    struct stat status
    {
    };
    if (::fstat(m_native->fd.get(), &status) != 0)
        throw failureFromErrno(errno, "read the attributes of", path());
    return fileStatOf(status);
}

} // namespace platform

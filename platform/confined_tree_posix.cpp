#include "platform/confined_tree.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "platform/failure.h"
#include "platform/host_calls_posix.h"

namespace platform {

namespace {

EntryType typeOf(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return EntryType::Directory;
    return S_ISREG(status.st_mode) ? EntryType::RegularFile : EntryType::Other;
}

// Whether the kernel resolves beneath a handle (openat2); sandboxes that filter the call answer
// ENOSYS, EPERM or E2BIG. Probed once per process.
bool kernelResolvesBeneath()
{
    static const bool supported = [] {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how));
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        return errno != ENOSYS && errno != EPERM && errno != E2BIG;
    }();
    return supported;
}

// The process's umask, read without setting it (umask(2) only sets, and another thread may be
// making a file meanwhile); nothing where the system does not tell it.
std::optional<mode_t> currentUmask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(4096, '\0');
    std::size_t filled = 0;
    for (ssize_t count;
         filled < text.size() && (count = retryOnInterrupt([&] {
                                      return ::read(fd, text.data() + filled, text.size() - filled);
                                  })) > 0;)
        filled += static_cast<std::size_t>(count);
    ::close(fd);
    text.resize(filled);
    const std::size_t at = text.find("\nUmask:");
    if (at == std::string::npos)
        return std::nullopt;
    return static_cast<mode_t>(std::strtoul(text.c_str() + at + 7, nullptr, 8) & 0777);
}

// The ways a path resolves beneath the tree's handle.
class Resolver
{
  public:
    explicit Resolver(bool byKernel) : m_byKernel(byKernel) {}

    // Opens path beneath root with flags (and mode when creating); -1 with errno set on failure, EXDEV
    // for a link that leads out (ELOOP for any link when walking, or when links are refused).
    int open(int root, const ConfinedTree::Path& path, int flags, mode_t mode = 0,
             bool refuseLinks = false) const
    {
        return m_byKernel ? openByKernel(root, path, flags, mode, refuseLinks)
                          : openByWalking(root, path, flags, mode);
    }

  private:
    static int openByKernel(int root, const ConfinedTree::Path& path, int flags, mode_t mode,
                            bool refuseLinks)
    {
        basics::HostPath relative(".");
        for (const std::string& component : path)
            relative = relative / component;
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (refuseLinks ? RESOLVE_NO_SYMLINKS : 0);
        return retryOnInterrupt([&] {
            return static_cast<int>(syscall(SYS_openat2, root, relative.text().c_str(), &how, sizeof how));
        });
    }

    static int openByWalking(int root, const ConfinedTree::Path& path, int flags, mode_t mode)
    {
        if (path.empty())
            return retryOnInterrupt([&] { return ::openat(root, ".", flags | O_CLOEXEC, mode); });
        Descriptor current;
        int directory = root;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            Descriptor next(retryOnInterrupt([&] {
                return ::openat(directory, path[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            if (!next.valid())
                return failedStep(directory, path[i]);
            current = std::move(next);
            directory = current.get();
        }
        const int fd = retryOnInterrupt(
            [&] { return ::openat(directory, path.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode); });
        if (fd < 0)
            return failedStep(directory, path.back());
        struct stat status
        {
        };
        if ((flags & O_PATH) != 0 && ::fstat(fd, &status) == 0 && S_ISLNK(status.st_mode)) {
            ::close(fd); // O_PATH with O_NOFOLLOW gives the link itself
            errno = ELOOP;
            return -1;
        }
        return fd;
    }

    // A step that failed: a link met on the way counts as ELOOP whatever the call said of it.
    static int failedStep(int directory, const std::string& name)
    {
        const int error = errno;
        struct stat status
        {
        };
        errno =
            ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)
                ? ELOOP
                : error;
        return -1;
    }

    bool m_byKernel;
};

class HostTreeFile : public TreeFile
{
  public:
    HostTreeFile(Descriptor fd, const struct stat& status, std::string shown,
                 Descriptor directory = Descriptor(), std::string name = {})
        : m_fd(std::move(fd)), m_stat(fileStatOf(status)), m_dataEnd(m_stat.length),
          m_shown(std::move(shown)), m_directory(std::move(directory)), m_name(std::move(name))
    {
    }

    const FileStat& openedStat() const override { return m_stat; }
    int descriptor() const { return m_fd.get(); }

    FileStat currentStat() override
    {
        struct stat status
        {
        };
        if (::fstat(m_fd.get(), &status) != 0)
            throw failureFromErrno(errno, "read the attributes of", m_shown);
        return fileStatOf(status);
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        if (m_cutShort || m_position >= m_dataEnd)
            return 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, m_dataEnd - m_position));
        std::size_t done = 0;
        while (done < wanted) {
            // At a position of its own: the look for holes moves the descriptor's offset.
            const ssize_t got = retryOnInterrupt([&] {
                return ::pread(m_fd.get(), buffer + done, wanted - done,
                               static_cast<off_t>(m_position + done));
            });
            if (got < 0)
                throw failureFromErrno(errno, "read", m_shown);
            if (got == 0) {
                m_cutShort = true; // since it was opened
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        m_position += done;
        return done;
    }

    std::uint64_t skipHole(std::uint64_t shortest) override
    {
        const std::uint64_t end = m_stat.length;
        if (!m_holesTold || m_cutShort || m_position >= end || m_position < m_lookedUpTo)
            return 0;
        const std::optional<std::uint64_t> data = seek(m_position, SEEK_DATA);
        if (!m_holesTold) {
            m_dataEnd = end;
            return 0;
        }
        // No data after the position: a hole to the end of the file, which may be shorter by now.
        const std::uint64_t dataAt = std::min(data ? *data : std::max(currentStat().length, m_position), end);
        std::uint64_t skipped = 0;
        if (dataAt > m_position && (dataAt - m_position >= shortest || dataAt == end)) {
            skipped = dataAt - m_position;
            m_position = dataAt;
        }
        m_dataEnd = nextLongHole(shortest);
        m_lookedUpTo = m_dataEnd;
        return skipped;
    }

    std::uint64_t dataLength(std::uint64_t shortest) override
    {
        const std::uint64_t end = m_stat.length;
        std::uint64_t holes = 0;
        for (std::uint64_t at = 0; at < end;) {
            const std::optional<std::uint64_t> hole = seek(at, SEEK_HOLE);
            if (!m_holesTold)
                return end;
            if (!hole || *hole >= end)
                break;
            const std::optional<std::uint64_t> data = seek(*hole, SEEK_DATA);
            if (!m_holesTold)
                return end;
            const std::uint64_t holeEnd = data ? std::min(*data, end) : end;
            if (holeEnd - *hole >= shortest || holeEnd == end)
                holes += holeEnd - *hole;
            at = std::max(holeEnd, *hole + 1);
        }
        return end - holes;
    }

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t count =
                retryOnInterrupt([&] { return ::write(m_fd.get(), bytes.data(), bytes.size()); });
            if (count < 0)
                throw failureFromErrno(errno, "write", m_shown);
            bytes.remove_prefix(static_cast<std::size_t>(count));
            m_endsInHole = false;
        }
    }

    void leaveHole(std::uint64_t count) override
    {
        if (::lseek(m_fd.get(), static_cast<off_t>(count), SEEK_CUR) < 0)
            throw failureFromErrno(errno, "write", m_shown);
        m_endsInHole = m_endsInHole || count > 0;
    }

    bool cloneFrom(const TreeFile& source) override
    {
        const auto* host = dynamic_cast<const HostTreeFile*>(&source);
        if (host == nullptr)
            return false;
        if (::ioctl(m_fd.get(), FICLONE, host->descriptor()) == 0)
            return true;
        switch (errno) {
        case EOPNOTSUPP: // a file system without clones (ext4, tmpfs)
        case EXDEV:      // the source on another file system
        case EINVAL:     // files this file system does not clone
        case ENOTTY:     // likewise, on an older kernel
        case ENOSYS:     // a sandbox that filters the call
        case EPERM:      // likewise
            return false;
        default:
            throw failureFromErrno(errno, "clone into", m_shown);
        }
    }

    void finish(std::int64_t seconds, std::int64_t nanoseconds, Flush flush) override
    {
        if (m_endsInHole) {
            const off_t length = ::lseek(m_fd.get(), 0, SEEK_CUR);
            if (length < 0 || retryOnInterrupt([&] { return ::ftruncate(m_fd.get(), length); }) != 0)
                throw failureFromErrno(errno, "write", m_shown);
            m_endsInHole = false;
        }
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
        if (::futimens(m_fd.get(), times) != 0)
            throw failureFromErrno(errno, "set the modification time of", m_shown);
        if (flush == Flush::ToDisk && retryOnInterrupt([&] { return ::fsync(m_fd.get()); }) != 0)
            throw failureFromErrno(errno, "flush", m_shown);
    }

    void startFlush() override { ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

    void setPermissions(std::uint32_t permissions) override
    {
        struct stat status
        {
        };
        if (::fstat(m_fd.get(), &status) != 0)
            throw failureFromErrno(errno, "read the attributes of", m_shown);
        // Without a umask to go by, never more than the file has.
        const std::optional<mode_t> umask = currentUmask();
        const mode_t bits =
            static_cast<mode_t>(permissions & 07777) &
            (umask ? static_cast<mode_t>(~*umask) : static_cast<mode_t>(status.st_mode & 07777));
        if ((status.st_mode & 07777) != bits && ::fchmod(m_fd.get(), bits) != 0)
            throw failureFromErrno(errno, "set the permissions of", m_shown);
    }

    void discard() override
    {
        if (!m_directory.valid())
            throw Failure(FailureKind::InvalidArgument,
                          "Cannot discard " + m_shown + ": it was not made here");
        if (::unlinkat(m_directory.get(), m_name.c_str(), 0) != 0)
            throw failureFromErrno(errno, "delete", m_shown);
    }

  private:
    // How far a look for holes goes at once: the reads stop there and the next skipHole looks on, so
    // that a file of many short holes is not walked whole between two blocks.
    static constexpr std::uint64_t LookAheadHoles = 16;

    // Where lseek finds whence (SEEK_DATA, SEEK_HOLE) from offset; nothing when there is no data after
    // it or it lies past the end. A file system that cannot tell makes m_holesTold false.
    std::optional<std::uint64_t> seek(std::uint64_t offset, int whence)
    {
        const off_t found = ::lseek(m_fd.get(), static_cast<off_t>(offset), whence);
        if (found >= 0)
            return static_cast<std::uint64_t>(found);
        if (errno == ENXIO)
            return std::nullopt;
        if (errno == EINVAL || errno == EOPNOTSUPP) {
            m_holesTold = false;
            return std::nullopt;
        }
        throw failureFromErrno(errno, "read", m_shown);
    }

    // Where the reading from the position stops: at the next hole of at least shortest bytes, at the
    // end, or at the end of the look ahead.
    std::uint64_t nextLongHole(std::uint64_t shortest)
    {
        const std::uint64_t end = m_stat.length;
        const std::uint64_t horizon =
            m_position + std::min(end - m_position, std::max<std::uint64_t>(shortest, 1) * LookAheadHoles);
        for (std::uint64_t from = m_position;;) {
            const std::optional<std::uint64_t> hole = seek(from, SEEK_HOLE);
            if (!hole || *hole >= end)
                return end;
            const std::optional<std::uint64_t> data = seek(*hole, SEEK_DATA);
            if (!data || *data >= end || *data - *hole >= shortest || *hole >= horizon)
                return std::max(*hole, m_position);
            from = *data;
            if (from >= horizon)
                return from;
        }
    }

    Descriptor m_fd;
    FileStat m_stat;
    std::uint64_t m_position = 0; // of the reading
    std::uint64_t m_dataEnd;      // where the reading stops before a hole to skip
    std::uint64_t m_lookedUpTo = 0;
    bool m_holesTold = true;
    bool m_cutShort = false;
    bool m_endsInHole = false; // of the writing
    std::string m_shown;
    Descriptor m_directory; // where a file made by createNew stands, by m_name
    std::string m_name;
};

class HostConfinedTree : public ConfinedTree
{
  public:
    HostConfinedTree(Descriptor root, std::string shownRoot, bool byKernel)
        : m_root(std::move(root)), m_shownRoot(std::move(shownRoot)), m_resolver(byKernel)
    {
    }

    Path foundCase(const Path& path) override
    {
        // The exact name first: a case-sensitive file system may hold it beside others of its case.
        return foundCaseOf(path, [&](const Path& directory, const std::string& name) {
            Path exact = directory;
            exact.push_back(name);
            return find(exact) ? std::optional<std::string>(name) : entryRegardlessOfCase(directory, name);
        });
    }

    std::optional<TreeEntry> find(const Path& path) override
    {
        const Descriptor handle(m_resolver.open(m_root.get(), checked(path), O_PATH));
        if (!handle.valid()) {
            if (errno == ENOENT || errno == ENOTDIR)
                return std::nullopt;
            throw failure(errno, "find", path);
        }
        struct stat status
        {
        };
        if (::fstat(handle.get(), &status) != 0)
            throw failure(errno, "read the attributes of", path);
        return TreeEntry{path.empty() ? std::string() : path.back(), typeOf(status), fileStatOf(status)};
    }

    void listEachAtMost(const Path& directory, std::size_t atMost,
                        const std::function<void(TreeEntry&&)>& take) override
    {
        listing(directory, atMost, true, take);
    }

    std::vector<TreeEntry> listUnfollowed(const Path& directory, std::size_t atMost) override
    {
        std::vector<TreeEntry> entries;
        listing(directory, atMost, false,
                [&entries](TreeEntry&& entry) { entries.push_back(std::move(entry)); });
        return entries;
    }

    std::unique_ptr<TreeFile> openToRead(const Path& file) override
    {
        // A first look without opening: opening a device may already act on it.
        const std::optional<TreeEntry> entry = find(file);
        if (!entry)
            throw failure(ENOENT, "open", file);
        if (entry->type != EntryType::RegularFile)
            throw notRegular(file);
        // Non-blocking, so that a FIFO swapped in since cannot hold the open.
        Descriptor handle(m_resolver.open(m_root.get(), checked(file), O_RDONLY | O_NONBLOCK | O_NOCTTY));
        if (!handle.valid())
            throw failure(errno, "open", file);
        struct stat status
        {
        };
        if (::fstat(handle.get(), &status) != 0)
            throw failure(errno, "read the attributes of", file);
        if (!S_ISREG(status.st_mode))
            throw notRegular(file);
        const int flags = ::fcntl(handle.get(), F_GETFL);
        if (flags < 0 || ::fcntl(handle.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            throw failure(errno, "open", file);
        return std::make_unique<HostTreeFile>(std::move(handle), status, shown(file));
    }

    std::unique_ptr<TreeFile> createNew(const Path& file, std::uint32_t permissions) override
    {
        Descriptor parent = parentOf(file, "create");
        // The kernel takes the umask off, as for any new file.
        const auto mode = static_cast<mode_t>(permissions & 0777);
        Descriptor handle(retryOnInterrupt([&] {
            return ::openat(parent.get(), file.back().c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        }));
        if (!handle.valid())
            throw failure(errno, "create", file);
        struct stat status
        {
        };
        if (::fstat(handle.get(), &status) != 0)
            throw failure(errno, "read the attributes of", file);
        return std::make_unique<HostTreeFile>(std::move(handle), status, shown(file), std::move(parent),
                                              file.back());
    }

    void move(const Path& from, const Path& to, bool replace) override
    {
        const Descriptor fromParent = parentOf(from, "move");
        const Descriptor toParent = parentOf(to, "move");
        const char* fromName = from.back().c_str();
        const char* toName = to.back().c_str();
        const int result = replace ? ::renameat(fromParent.get(), fromName, toParent.get(), toName)
                                   : renameNoReplace(fromParent.get(), fromName, toParent.get(), toName);
        if (result != 0)
            throw failure(errno, "move " + shown(from) + " to", to);
        for (const Descriptor* parent : {&toParent, &fromParent}) {
            if (retryOnInterrupt([&] { return ::fsync(parent->get()); }) != 0)
                throw failure(errno, "make the change durable for", to);
        }
    }

    bool moveInFrom(ConfinedTree& other, const Path& file, const Path& to, Flush flush) override
    {
        auto* from = dynamic_cast<HostConfinedTree*>(&other);
        if (from == nullptr)
            return false;
        const Descriptor fromParent = from->parentOf(file, "move");
        const Descriptor toParent = parentOf(to, "move");
        struct stat status
        {
        };
        if (::fstatat(fromParent.get(), file.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throw from->failure(errno, "move", file);
        if (!S_ISREG(status.st_mode))
            throw Failure(FailureKind::NotRegularFile, "Cannot move " + from->shown(file) + ": not a regular file");
        if (renameNoReplace(fromParent.get(), file.back().c_str(), toParent.get(), to.back().c_str()) != 0) {
            if (errno == EXDEV)
                return false;
            throw failure(errno, "move " + from->shown(file) + " to", to);
        }
        if (flush == Flush::Skip)
            return true;
        for (const Descriptor* parent : {&toParent, &fromParent}) {
            if (retryOnInterrupt([&] { return ::fsync(parent->get()); }) != 0)
                throw failure(errno, "make the change durable for", to);
        }
        return true;
    }

    bool linkOpened(const Path& file, const TreeFile& opened) override
    {
        const auto* host = dynamic_cast<const HostTreeFile*>(&opened);
        if (host == nullptr)
            return false;
        const Descriptor parent = parentOf(file, "link");
        // The descriptor's entry in /proc names the opened file itself: no path in the file's own
        // tree is looked up again. Linking a descriptor directly (AT_EMPTY_PATH) takes a privilege.
        const std::string opening = "/proc/self/fd/" + std::to_string(host->descriptor());
        if (::linkat(AT_FDCWD, opening.c_str(), parent.get(), file.back().c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        switch (errno) {
        case EXDEV:      // another file system
        case EPERM:      // protected_hardlinks: another user's file; or a file system without links
        case EACCES:     // likewise
        case EMLINK:     // the file has as many links as it may
        case ENOENT:     // no /proc, or the file was deleted since it was opened
        case EOPNOTSUPP: // a file system without links
            return false;
        default:
            throw failure(errno, "link", file);
        }
    }

    void makeDirectory(const Path& directory) override
    {
        const Descriptor parent = parentOf(directory, "make the folder");
        // mkdirat never follows a link at the name: anything there, a dangling link too, refuses it.
        // The kernel takes the umask off, as for any new directory.
        if (::mkdirat(parent.get(), directory.back().c_str(), 0777) != 0)
            throw failure(errno, "make the folder", directory);
        if (retryOnInterrupt([&] { return ::fsync(parent.get()); }) != 0)
            throw failure(errno, "make the change durable for", directory);
    }

    void remove(const Path& file) override
    {
        const Descriptor parent = parentOf(file, "delete");
        if (::unlinkat(parent.get(), file.back().c_str(), 0) != 0)
            throw failure(errno, "delete", file);
    }

    bool removeIfRegular(const Path& file) override
    {
        const Descriptor parent = parentOf(file, "delete");
        struct stat status
        {
        };
        if (::fstatat(parent.get(), file.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return false;
            throw failure(errno, "delete", file);
        }
        if (!S_ISREG(status.st_mode))
            return false;
        if (::unlinkat(parent.get(), file.back().c_str(), 0) != 0)
            throw failure(errno, "delete", file);
        return true;
    }

    bool removeTree(const Path& directory, const std::function<bool()>& stopRequested) override
    {
        const Descriptor parent = parentOf(directory, "delete");
        const std::string& name = directory.back();
        Descriptor handle(retryOnInterrupt([&] {
            return ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!handle.valid()) {
            // A link (or a file swapped in) goes as itself, as remove would take it.
            if (errno != ELOOP && errno != ENOTDIR)
                throw failure(errno, "delete", directory);
            if (::unlinkat(parent.get(), name.c_str(), 0) != 0)
                throw failure(errno, "delete", directory);
            return true;
        }
        EntriesLeft left;
        if (!emptyDirectory(std::move(handle), directory, 1, stopRequested, left))
            return false;
        if (left.count == 0 && ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
            throw failure(errno, "delete", directory);
        left.throwIfAny(shown(directory));
        return true;
    }

    bool rootDeleted() override
    {
        struct stat status
        {
        };
        return ::fstat(m_root.get(), &status) == 0 && status.st_nlink == 0;
    }

    bool syncsWholeFileSystem() const override { return true; }

    void syncFileSystem() override
    {
        if (retryOnInterrupt([&] { return ::syncfs(m_root.get()); }) != 0)
            throw failure(errno, "put on disk the files written beneath", {});
    }

    std::uint64_t freeSpace() override
    {
        struct statvfs facts
        {
        };
        if (retryOnInterrupt([&] { return ::fstatvfs(m_root.get(), &facts); }) != 0)
            throw failure(errno, "read the free space of", {});
        return static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
    }

  private:
    std::string shown(const Path& path) const { return shownTreePath(m_shownRoot, path); }

    Failure failure(int osError, const std::string& operation, const Path& path) const
    {
        if (osError == EXDEV || osError == ELOOP)
            return Failure(FailureKind::LeadsOutside,
                           "Cannot " + operation + " " + shown(path) +
                               ": a symbolic link on the way leads outside " + m_shownRoot,
                           osError);
        return failureFromErrno(osError, operation, shown(path));
    }

    Failure notRegular(const Path& file) const
    {
        return Failure(FailureKind::NotRegularFile, shown(file) + " is not a regular file");
    }

    const Path& checked(const Path& path) const
    {
        for (const std::string& component : path) {
            if (component.empty() || component == "." || component == ".." ||
                component.find('/') != std::string::npos || component.find('\0') != std::string::npos)
                throw Failure(FailureKind::InvalidArgument,
                              "Not a name below " + m_shownRoot + ": " + shown(path));
        }
        return path;
    }

    // The directory holding path, opened so that its entry can be acted on by name.
    Descriptor parentOf(const Path& path, const std::string& operation) const
    {
        if (checked(path).empty())
            throw Failure(FailureKind::InvalidArgument, "Cannot " + operation + " " + shown(path));
        Descriptor parent(
            m_resolver.open(m_root.get(), Path(path.begin(), path.end() - 1), O_RDONLY | O_DIRECTORY));
        if (!parent.valid())
            throw failure(errno, operation, path);
        return parent;
    }

    // The entries of a directory, links followed within the tree or shown as themselves (the
    // directory then reached through none).
    void listing(const Path& directory, std::size_t atMost, bool followLinks,
                 const std::function<void(TreeEntry&&)>& take) const
    {
        Descriptor handle(
            m_resolver.open(m_root.get(), checked(directory), O_RDONLY | O_DIRECTORY, 0, !followLinks));
        if (!handle.valid())
            throw failure(errno, "list", directory);
        const Descriptor lookups(::dup(handle.get())); // entries are looked at through a copy
        if (!lookups.valid())
            throw failure(errno, "list", directory);
        DIR* stream = ::fdopendir(handle.get());
        if (stream == nullptr)
            throw failure(errno, "list", directory);
        handle.release(); // the stream owns it now
        std::size_t taken = 0;
        try {
            while (taken < atMost) {
                errno = 0;
                const dirent* entry = ::readdir(stream);
                if (entry == nullptr) {
                    if (errno != 0)
                        throw failure(errno, "read the directory", directory);
                    break;
                }
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                if (auto listed = entryOf(lookups.get(), directory, name, followLinks)) {
                    ++taken;
                    take(std::move(*listed));
                }
            }
        } catch (...) {
            ::closedir(stream);
            throw;
        }
        ::closedir(stream);
    }

    // The listing entry of name in directory (open as fd), or nothing for an entry gone meanwhile or,
    // when links are followed, a link leading out of the tree.
    std::optional<TreeEntry> entryOf(int fd, const Path& directory, const std::string& name,
                                     bool followLinks) const
    {
        struct stat status
        {
        };
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        const bool isLink = S_ISLNK(status.st_mode);
        if (isLink && !followLinks)
            return TreeEntry{name, EntryType::Other, fileStatOf(status), true};
        if (isLink) {
            Path target = directory;
            target.push_back(name);
            const Descriptor handle(m_resolver.open(m_root.get(), target, O_PATH));
            if (!handle.valid() || ::fstat(handle.get(), &status) != 0)
                return std::nullopt;
        }
        return TreeEntry{name, typeOf(status), fileStatOf(status), isLink};
    }

    static std::string reason(int osError) { return std::system_category().message(osError); }

    // Deletes every entry of the directory open as handle (at path, depth levels below the one being
    // deleted), each by its name beneath that handle; gives false when stopRequested said so.
    bool emptyDirectory(Descriptor handle, const Path& path, int depth,
                        const std::function<bool()>& stopRequested, EntriesLeft& left) const
    {
        std::vector<std::string> names;
        {
            Descriptor reading(::dup(handle.get())); // the stream reads through a copy
            DIR* stream = reading.valid() ? ::fdopendir(reading.get()) : nullptr;
            if (stream == nullptr)
                throw failure(errno, "list", path);
            reading.release(); // the stream owns it now
            while (true) {
                errno = 0;
                const dirent* entry = ::readdir(stream);
                if (entry == nullptr)
                    break;
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            const int error = errno;
            ::closedir(stream);
            if (error != 0)
                throw failure(error, "read the directory", path);
        }
        for (const std::string& name : names) {
            if (stopRequested())
                return false;
            Path entryPath = path;
            entryPath.push_back(name);
            // An entry gone meanwhile is as good as deleted.
            const auto leftFor = [&](int error) {
                if (error != ENOENT)
                    left.add(shown(entryPath), reason(error));
            };
            struct stat status
            {
            };
            if (::fstatat(handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                leftFor(errno);
                continue;
            }
            if (S_ISDIR(status.st_mode)) {
                Descriptor sub(retryOnInterrupt([&] {
                    return ::openat(handle.get(), name.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                }));
                if (sub.valid()) {
                    if (depth >= MaxRemovalDepth) {
                        left.add(shown(entryPath),
                                 "it lies deeper than " + std::to_string(MaxRemovalDepth) + " levels");
                        continue;
                    }
                    const int before = left.count;
                    if (!emptyDirectory(std::move(sub), entryPath, depth + 1, stopRequested, left))
                        return false;
                    // What stays in it was counted; the folder itself then stays too.
                    if (left.count == before && ::unlinkat(handle.get(), name.c_str(), AT_REMOVEDIR) != 0)
                        leftFor(errno);
                    continue;
                }
                // Swapped for a link or a file since it was looked at: deleted as that, below.
                if (errno != ELOOP && errno != ENOTDIR) {
                    leftFor(errno);
                    continue;
                }
            }
            if (::unlinkat(handle.get(), name.c_str(), 0) != 0)
                leftFor(errno);
        }
        return true;
    }

    std::optional<std::string> entryRegardlessOfCase(const Path& directory, const std::string& name)
    {
        Descriptor handle(m_resolver.open(m_root.get(), directory, O_RDONLY | O_DIRECTORY));
        if (!handle.valid()) {
            if (errno == ENOENT || errno == ENOTDIR)
                return std::nullopt;
            throw failure(errno, "list", directory);
        }
        DIR* stream = ::fdopendir(handle.get());
        if (stream == nullptr)
            return std::nullopt;
        handle.release(); // the stream owns it now
        std::optional<std::string> found;
        while (const dirent* entry = ::readdir(stream)) {
            if (basics::equalsIgnoringCase(entry->d_name, name)) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(stream);
        return found;
    }

    Descriptor m_root;
    std::string m_shownRoot;
    Resolver m_resolver;
};

} // namespace

namespace {

// The directory at hostDirectory, opened by a walk from "/" that follows no link at any component;
// a link met fails with LeadsOutside.
Descriptor openWithoutLinks(const std::string& hostDirectory, const std::string& shownRoot)
{
    const auto missing = [&](int error) {
        return Failure(FailureKind::NotFound,
                       "Cannot open " + shownRoot + ": " + hostDirectory + " is no directory", error);
    };
    if (hostDirectory.empty() || hostDirectory.front() != '/')
        throw missing(ENOENT);
    Descriptor current(retryOnInterrupt([] { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    std::size_t start = 0;
    while (current.valid()) {
        start = hostDirectory.find_first_not_of('/', start);
        if (start == std::string::npos)
            return current;
        const std::size_t end = std::min(hostDirectory.find('/', start), hostDirectory.size());
        const std::string name = hostDirectory.substr(start, end - start);
        const bool last = hostDirectory.find_first_not_of('/', end) == std::string::npos;
        Descriptor next(retryOnInterrupt([&] {
            return ::openat(current.get(), name.c_str(),
                            (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!next.valid()) {
            const int error = errno;
            struct stat status
            {
            };
            if (error == ELOOP ||
                (::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(status.st_mode)))
                throw Failure(FailureKind::LeadsOutside,
                              "Cannot open " + shownRoot + ": " + hostDirectory +
                                  " is a symbolic link or lies under one",
                              ELOOP);
            throw missing(error);
        }
        current = std::move(next);
        start = end;
    }
    throw missing(errno);
}

} // namespace

std::unique_ptr<ConfinedTree> openHostTree(const std::string& hostDirectory, const std::string& shownRoot,
                                           TreeResolution resolution, LinksOnTheWay links)
{
    Descriptor root = links == LinksOnTheWay::Refused
                          ? openWithoutLinks(hostDirectory, shownRoot)
                          : Descriptor(retryOnInterrupt([&] {
                                return ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                            }));
    if (!root.valid())
        throw Failure(FailureKind::NotFound,
                      "Cannot open " + shownRoot + ": " + hostDirectory + " is no directory", errno);
    const bool byKernel = resolution == TreeResolution::Best && kernelResolvesBeneath();
    return std::make_unique<HostConfinedTree>(std::move(root), shownRoot, byKernel);
}

} // namespace platform

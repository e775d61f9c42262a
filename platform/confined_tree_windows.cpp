#include "platform/confined_tree.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "platform/host_calls_windows.h"

namespace platform {

namespace {

// Entries on the way are held open without FILE_SHARE_DELETE: while they are held nobody can move,
// remove or swap them, so the path of the entry acted on keeps leading where the walk went.
constexpr DWORD shareButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The names in the directory open as directory (with FILE_LIST_DIRECTORY), "." and ".." aside, read
// through that handle. Gives the system's error, or ERROR_SUCCESS.
DWORD namesThrough(HANDLE directory, std::vector<std::string>& names)
{
    std::vector<LONGLONG> buffer(8192); // 64 KiB, aligned as the records need
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(directory, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
            const DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
        }
        kind = FileIdBothDirectoryInfo;
        const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..")
                names.push_back(utf8Text(name));
            if (entry->NextEntryOffset == 0)
                break;
            record += entry->NextEntryOffset;
        }
    }
}

EntryType typeOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EntryType::Directory;
    // Devices and pipes never show up in a directory here; links are refused before this.
    return EntryType::RegularFile;
}

bool isLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

class HostTreeFile : public TreeFile
{
  public:
    HostTreeFile(Handle file, const FileStat& stat, std::string shown, std::string hostPath = {})
        : m_file(std::move(file)), m_stat(stat), m_left(stat.length), m_shown(std::move(shown)),
          m_hostPath(std::move(hostPath))
    {
    }

    const FileStat& openedStat() const override { return m_stat; }

    FileStat currentStat() override
    {
        FileStat stat;
        DWORD attributes = 0;
        if (!statOfHandle(m_file.get(), stat, attributes))
            throw lastFailure("read the attributes of", m_shown);
        return stat;
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_left));
        std::size_t done = 0;
        while (done < wanted) {
            DWORD got = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wanted - done, 1 << 30));
            if (!ReadFile(m_file.get(), buffer + done, chunk, &got, nullptr))
                throw lastFailure("read", m_shown);
            if (got == 0)
                break; // cut short since it was opened
            done += got;
        }
        m_left = done < wanted ? 0 : m_left - done;
        return done;
    }

    // Holes are not looked for here: a copy reads and writes every byte.
    std::uint64_t skipHole(std::uint64_t) override { return 0; }
    std::uint64_t dataLength(std::uint64_t) override { return m_stat.length; }

    void leaveHole(std::uint64_t count) override
    {
        const std::string zeros(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 20)), '\0');
        for (std::uint64_t left = count; left > 0;) {
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            write(std::string_view(zeros.data(), chunk));
            left -= chunk;
        }
    }

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            DWORD count = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
            if (!WriteFile(m_file.get(), bytes.data(), chunk, &count, nullptr))
                throw lastFailure("write", m_shown);
            bytes.remove_prefix(count);
        }
    }

    // None here: a staged file is copied.
    bool cloneFrom(const TreeFile&) override { return false; }

    void startFlush() override {}

    void setPermissions(std::uint32_t) override {}

    void finish(std::int64_t seconds, std::int64_t nanoseconds, Flush flush) override
    {
        FILE_BASIC_INFO times{};
        times.LastWriteTime.QuadPart = fileTimeOfNanoseconds(seconds * 1'000'000'000 + nanoseconds);
        if (!SetFileInformationByHandle(m_file.get(), FileBasicInfo, &times, sizeof times))
            throw lastFailure("set the modification time of", m_shown);
        if (flush == Flush::ToDisk && !FlushFileBuffers(m_file.get()))
            throw lastFailure("flush", m_shown);
    }

    // The file was made through directories still held by the tree's walk, so its path leads to it.
    void discard() override
    {
        if (m_hostPath.empty())
            throw Failure(FailureKind::InvalidArgument,
                          "Cannot discard " + m_shown + ": it was not made here");
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(m_file.get(), FileDispositionInfo, &disposition, sizeof disposition))
            throw lastFailure("delete", m_shown);
        m_file = Handle();
    }

  private:
    Handle m_file;
    FileStat m_stat;
    std::uint64_t m_left;
    std::string m_shown;
    std::string m_hostPath; // set for a file made by createNew
};

// The directories from the root down to a path's parent, held open for as long as the walk lives.
struct Walk
{
    std::vector<Handle> held;
    basics::HostPath hostPath; // the host path of the entry the walk leads to

    // The host path of name in the directory the walk leads to.
    std::string hostPathOf(const std::string& name) const { return (hostPath / name).text(); }
};

class HostConfinedTree : public ConfinedTree
{
  public:
    HostConfinedTree(Handle root, basics::HostPath hostRoot, std::string shownRoot,
                     std::vector<Handle> ancestors = {})
        : m_ancestors(std::move(ancestors)), m_root(std::move(root)), m_hostRoot(std::move(hostRoot)),
          m_shownRoot(std::move(shownRoot))
    {
    }

    Path foundCase(const Path& path) override
    {
        return foundCaseOf(path, [&](const Path& directory, const std::string& name) {
            return entryRegardlessOfCase(directory, name);
        });
    }

    std::optional<TreeEntry> find(const Path& path) override
    {
        Walk walk;
        if (!walkTo(checked(path), path.size(), walk, "find"))
            return std::nullopt;
        Handle entry = openEntry(walk.hostPath.text(), FILE_READ_ATTRIBUTES, shareAll);
        if (!entry.valid()) {
            if (isMissing(GetLastError()))
                return std::nullopt;
            throw lastFailure("find", shown(path));
        }
        return entryOf(entry, path.empty() ? std::string() : path.back(), path, "find");
    }

    void listEachAtMost(const Path& directory, std::size_t atMost,
                        const std::function<void(TreeEntry&&)>& take) override
    {
        listing(directory, atMost, false, take);
    }

    // The walk to the directory refuses every link already; the links among its entries are shown.
    std::vector<TreeEntry> listUnfollowed(const Path& directory, std::size_t atMost) override
    {
        std::vector<TreeEntry> entries;
        listing(directory, atMost, true,
                [&entries](TreeEntry&& entry) { entries.push_back(std::move(entry)); });
        return entries;
    }

    std::unique_ptr<TreeFile> openToRead(const Path& file) override
    {
        Walk walk;
        if (checked(file).empty() || !walkTo(file, file.size(), walk, "open"))
            throw failureFromWindowsError(ERROR_FILE_NOT_FOUND, "open", shown(file));
        Handle entry = openEntry(walk.hostPath.text(), GENERIC_READ, shareAll);
        if (!entry.valid())
            throw lastFailure("open", shown(file));
        const TreeEntry found = entryOf(entry, file.back(), file, "open");
        if (found.type != EntryType::RegularFile)
            throw notRegular(file);
        if (GetFileType(entry.get()) != FILE_TYPE_DISK)
            throw notRegular(file);
        return std::make_unique<HostTreeFile>(std::move(entry), found.stat, shown(file));
    }

    // The permission bits have no place here: the new file inherits its directory's access control
    // list.
    std::unique_ptr<TreeFile> createNew(const Path& file, std::uint32_t /*permissions*/) override
    {
        const Walk walk = parentOf(file, "create");
        const std::string hostPath = walk.hostPathOf(file.back());
        // CREATE_NEW never goes through a link: anything at the name refuses it.
        Handle created(CreateFileW(hostWidePath(hostPath).c_str(),
                                   GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!created.valid())
            throw lastFailure("create", shown(file));
        FileStat stat;
        DWORD attributes = 0;
        if (!statOfHandle(created.get(), stat, attributes))
            throw lastFailure("read the attributes of", shown(file));
        return std::make_unique<HostTreeFile>(std::move(created), stat, shown(file), hostPath);
    }

    void move(const Path& from, const Path& to, bool replace) override
    {
        const Walk fromWalk = parentOf(from, "move");
        const Walk toWalk = parentOf(to, "move");
        const std::string hostFrom = fromWalk.hostPathOf(from.back());
        const std::string hostTo = toWalk.hostPathOf(to.back());
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        const bool caseOnly = hostFrom != hostTo && basics::equalsIgnoringCase(hostFrom, hostTo);
        if (!(caseOnly ? renameCase(hostWidePath(hostFrom), hostWidePath(hostTo))
                       : MoveFileExW(hostWidePath(hostFrom).c_str(), hostWidePath(hostTo).c_str(), flags)))
            throw lastFailure("move " + shown(from) + " to", shown(to));
    }

    // Made beneath the directories the walk holds, so the path leads where the walk went; the new
    // directory inherits its parent's access control list.
    void makeDirectory(const Path& directory) override
    {
        const Walk walk = parentOf(directory, "make the folder");
        // CreateDirectoryW never goes through a link at the name: anything there refuses it.
        if (!CreateDirectoryW(hostWidePath(walk.hostPathOf(directory.back())).c_str(), nullptr))
            throw lastFailure("make the folder", shown(directory));
    }

    void remove(const Path& file) override
    {
        const Walk walk = parentOf(file, "delete");
        // DeleteFileW takes a link itself, never its target, and refuses a directory.
        if (!DeleteFileW(hostWidePath(walk.hostPathOf(file.back())).c_str()))
            throw lastFailure("delete", shown(file));
    }

    // Windows makes a further name for a file only by a path to it, which would be looked up again
    // in the file's own tree.
    bool linkOpened(const Path&, const TreeFile&) override { return false; }
    bool moveInFrom(ConfinedTree&, const Path&, const Path&, Flush) override { return false; }

    // The root is held without FILE_SHARE_DELETE, so nobody can delete it while the tree is open.
    bool rootDeleted() override { return false; }

    // Flushing a volume takes an administrator: each file is flushed itself.
    bool syncsWholeFileSystem() const override { return false; }
    void syncFileSystem() override {}

    std::uint64_t freeSpace() override
    {
        // The path the held handle names now (the root cannot move while it is held).
        std::wstring path = finalPathOf(m_root.get());
        if (path.empty())
            throw lastFailure("read the free space of", m_shownRoot);
        if (path.back() != L'\\')
            path.push_back(L'\\');
        ULARGE_INTEGER available{};
        if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr))
            throw lastFailure("read the free space of", m_shownRoot);
        return available.QuadPart;
    }

    bool removeIfRegular(const Path& file) override
    {
        const Walk walk = parentOf(file, "delete");
        // Examined and deleted through one handle, so that what is deleted is what was examined even
        // if a link is swapped in meanwhile.
        const Handle entry = openEntry(walk.hostPathOf(file.back()), DELETE | FILE_READ_ATTRIBUTES, shareAll);
        if (!entry.valid()) {
            if (isMissing(GetLastError()))
                return false;
            throw lastFailure("delete", shown(file));
        }
        FileStat stat;
        DWORD attributes = 0;
        if (!statOfHandle(entry.get(), stat, attributes))
            throw lastFailure("delete", shown(file));
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            return false;
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition))
            throw lastFailure("delete", shown(file));
        return true;
    }

    bool removeTree(const Path& directory, const std::function<bool()>& stopRequested) override
    {
        const Walk walk = parentOf(directory, "delete");
        EntriesLeft left;
        if (!removeEntry(walk.hostPath / directory.back(), directory, 1, stopRequested, left))
            return false;
        left.throwIfAny(shown(directory));
        return true;
    }

  private:
    std::string shown(const Path& path) const { return shownTreePath(m_shownRoot, path); }

    // The entries of a directory; links are left out (the tree does not follow them) or shown as
    // themselves.
    void listing(const Path& directory, std::size_t atMost, bool showLinks,
                 const std::function<void(TreeEntry&&)>& take) const
    {
        Walk walk;
        if (!walkToDirectory(checked(directory), walk, "list"))
            throw failureFromWindowsError(ERROR_PATH_NOT_FOUND, "list", shown(directory));
        std::size_t taken = 0;
        const auto give = [&](TreeEntry&& entry) {
            ++taken;
            take(std::move(entry));
        };
        const DWORD error = forEachEntry(walk.hostPath.text(), [&](const WIN32_FIND_DATAW& found) {
            // The search cannot be ended early; the entries past atMost are passed over unopened.
            if (taken >= atMost)
                return;
            Path path = directory;
            path.push_back(utf8Text(found.cFileName));
            if (isLink(found.dwFileAttributes)) {
                if (showLinks)
                    give(TreeEntry{path.back(), EntryType::Other, FileStat{}, true});
                return;
            }
            const Handle entry = openEntry(walk.hostPathOf(path.back()), FILE_READ_ATTRIBUTES, shareAll);
            FileStat stat;
            DWORD attributes = 0;
            if (entry.valid() && statOfHandle(entry.get(), stat, attributes)) {
                if (!isLink(attributes))
                    give(TreeEntry{path.back(), typeOf(attributes), stat});
                else if (showLinks) // made a link since the search saw it
                    give(TreeEntry{path.back(), EntryType::Other, stat, true});
            }
        });
        if (error != ERROR_SUCCESS)
            throw failureFromWindowsError(error, "list", shown(directory));
    }

    // Deletes the entry at hostPath (path in the tree, depth levels below the directory being
    // deleted) through a handle on the entry itself, a directory after its contents; a reparse point
    // goes as itself. The handle is held without FILE_SHARE_DELETE while the contents go, so that
    // nobody can swap the directory for a link meanwhile. Gives false when stopRequested said so.
    bool removeEntry(const basics::HostPath& hostPath, const Path& path, int depth,
                     const std::function<bool()>& stopRequested, EntriesLeft& left) const
    {
        const Handle entry =
            openEntry(hostPath.text(), DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, shareButDelete);
        if (!entry.valid()) {
            const DWORD error = GetLastError();
            if (!isMissing(error)) // gone meanwhile is as good as deleted
                left.add(shown(path), messageOf(error));
            return true;
        }
        FileStat stat;
        DWORD attributes = 0;
        if (!statOfHandle(entry.get(), stat, attributes)) {
            left.add(shown(path), messageOf(GetLastError()));
            return true;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink(attributes)) {
            if (depth > MaxRemovalDepth) {
                left.add(shown(path), "it lies deeper than " + std::to_string(MaxRemovalDepth) + " levels");
                return true;
            }
            // Read through the handle held: a search by path opens the folder again, which the
            // handle's refusal to share deletion keeps out.
            std::vector<std::string> names;
            const DWORD error = namesThrough(entry.get(), names);
            if (error != ERROR_SUCCESS) {
                left.add(shown(path), messageOf(error));
                return true;
            }
            const int before = left.count;
            for (const std::string& name : names) {
                if (stopRequested())
                    return false;
                Path entryPath = path;
                entryPath.push_back(name);
                if (!removeEntry(hostPath / name, entryPath, depth + 1, stopRequested, left))
                    return false;
            }
            if (left.count != before)
                return true; // what stays in it was counted
        }
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition))
            left.add(shown(path), messageOf(GetLastError()));
        return true;
    }

    Failure leadsOutside(const std::string& operation, const Path& path) const
    {
        return Failure(FailureKind::LeadsOutside,
                       "Cannot " + operation + " " + shown(path) +
                           ": a symbolic link on the way leads outside " + m_shownRoot,
                       ERROR_CANT_RESOLVE_FILENAME);
    }

    Failure notRegular(const Path& file) const
    {
        return Failure(FailureKind::NotRegularFile, shown(file) + " is not a regular file");
    }

    // Names Windows would read as something else are refused too: separators, ":" (a stream), and
    // the wildcards and control characters no name may hold.
    const Path& checked(const Path& path) const
    {
        for (const std::string& component : path) {
            if (component.empty() || component == "." || component == ".." ||
                component.find_first_of(std::string_view("/\\:*?\"<>|\0", 10)) != std::string::npos)
                throw Failure(FailureKind::InvalidArgument,
                              "Not a name below " + m_shownRoot + ": " + shown(path));
        }
        return path;
    }

    // Opens an entry itself, never a link's target.
    static Handle openEntry(const std::string& hostPath, DWORD access, DWORD share)
    {
        return Handle(CreateFileW(hostWidePath(hostPath).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }

    TreeEntry entryOf(const Handle& entry, std::string name, const Path& path,
                      const std::string& operation) const
    {
        FileStat stat;
        DWORD attributes = 0;
        if (!statOfHandle(entry.get(), stat, attributes))
            throw lastFailure("read the attributes of", shown(path));
        if (isLink(attributes))
            throw leadsOutside(operation, path);
        return TreeEntry{std::move(name), typeOf(attributes), stat};
    }

    // Walks down the first count components of path, holding each directory; false when one is
    // missing or no directory. A link on the way fails with LeadsOutside.
    bool walkTo(const Path& path, std::size_t count, Walk& walk, const std::string& operation) const
    {
        walk.hostPath = m_hostRoot;
        for (std::size_t i = 0; i < count; ++i) {
            walk.hostPath = walk.hostPath / path[i];
            if (i + 1 == count)
                break;
            Handle directory = openEntry(walk.hostPath.text(), FILE_READ_ATTRIBUTES, shareButDelete);
            if (!directory.valid()) {
                if (isMissing(GetLastError()))
                    return false;
                throw lastFailure(operation, shown(path));
            }
            BY_HANDLE_FILE_INFORMATION information{};
            if (!GetFileInformationByHandle(directory.get(), &information))
                throw lastFailure(operation, shown(path));
            if (isLink(information.dwFileAttributes))
                throw leadsOutside(operation, path);
            if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return false;
            walk.held.push_back(std::move(directory));
        }
        if (count == 0 || walk.held.size() + 1 == count)
            return true;
        return false;
    }

    // Walks down to a directory and holds it too, so that what is read from it or done in it by
    // name stays in the tree; false when it is missing or no directory. A link at the directory
    // itself fails with LeadsOutside like one on the way.
    bool walkToDirectory(const Path& directory, Walk& walk, const std::string& operation) const
    {
        if (!walkTo(directory, directory.size(), walk, operation))
            return false;
        if (directory.empty())
            return true;
        Handle held = openEntry(walk.hostPath.text(), FILE_READ_ATTRIBUTES, shareButDelete);
        if (!held.valid()) {
            if (isMissing(GetLastError()))
                return false;
            throw lastFailure(operation, shown(directory));
        }
        if (entryOf(held, directory.back(), directory, operation).type != EntryType::Directory)
            return false;
        walk.held.push_back(std::move(held));
        return true;
    }

    // The directory holding path, walked to and held, so that its entry can be acted on by name.
    Walk parentOf(const Path& path, const std::string& operation) const
    {
        if (checked(path).empty())
            throw Failure(FailureKind::InvalidArgument, "Cannot " + operation + " " + shown(path));
        Walk walk;
        if (!walkToDirectory(Path(path.begin(), path.end() - 1), walk, operation))
            throw failureFromWindowsError(ERROR_PATH_NOT_FOUND, operation, shown(path));
        return walk;
    }

    // The tree follows no link, so a link found by its name fails as it would in find().
    std::optional<std::string> entryRegardlessOfCase(const Path& directory, const std::string& name) const
    {
        Walk walk;
        if (!walkToDirectory(directory, walk, "find"))
            return std::nullopt;
        std::optional<WIN32_FIND_DATAW> exact;
        std::optional<WIN32_FIND_DATAW> other;
        forEachEntry(walk.hostPath.text(), [&](const WIN32_FIND_DATAW& found) {
            const std::string entry = utf8Text(found.cFileName);
            if (entry == name)
                exact = found;
            else if (!other && basics::equalsIgnoringCase(entry, name))
                other = found;
        });
        const std::optional<WIN32_FIND_DATAW>& match = exact ? exact : other;
        if (!match)
            return std::nullopt;
        Path path = directory;
        path.push_back(utf8Text(match->cFileName));
        if (isLink(match->dwFileAttributes))
            throw leadsOutside("find", path);
        return path.back();
    }

    std::vector<Handle> m_ancestors; // the directories above the root when links on the way are refused
    Handle m_root; // held without FILE_SHARE_DELETE: the root stays where it is while the tree is open
    basics::HostPath m_hostRoot;
    std::string m_shownRoot;
};

// The directories from the volume's root down to hostDirectory, each opened as itself (never as
// what a reparse point leads to) and held without FILE_SHARE_DELETE, so that none can be renamed or
// replaced while the tree is open; the last is the directory. A reparse point on the way fails with
// LeadsOutside.
std::vector<Handle> openWithoutLinks(const std::string& hostDirectory, const std::string& shownRoot)
{
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    const auto missing = [&](DWORD error) {
        return Failure(FailureKind::NotFound,
                       "Cannot open " + shownRoot + ": " + hostDirectory + " is no directory",
                       static_cast<int>(error));
    };
    // The volume's root: "D:\" or "\\server\share\".
    std::size_t start = 0;
    if (hostDirectory.size() >= 3 && hostDirectory[1] == ':' && isSeparator(hostDirectory[2])) {
        start = 3;
    } else if (hostDirectory.size() > 2 && isSeparator(hostDirectory[0]) && isSeparator(hostDirectory[1])) {
        start = 2;
        for (int part = 0; part < 2; ++part) {
            while (start < hostDirectory.size() && !isSeparator(hostDirectory[start]))
                ++start;
            start = std::min(start + 1, hostDirectory.size());
        }
    } else {
        throw missing(ERROR_PATH_NOT_FOUND);
    }
    std::vector<Handle> held;
    const auto hold = [&](const std::string& hostPath) {
        Handle next(CreateFileW(hostWidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, shareButDelete, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!next.valid() || !GetFileInformationByHandle(next.get(), &information))
            throw missing(GetLastError());
        if (isLink(information.dwFileAttributes))
            throw Failure(FailureKind::LeadsOutside,
                          "Cannot open " + shownRoot + ": " + hostDirectory +
                              " is a symbolic link or lies under one",
                          ERROR_CANT_ACCESS_FILE);
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            throw missing(ERROR_DIRECTORY);
        held.push_back(std::move(next));
    };
    hold(hostDirectory.substr(0, start));
    for (std::size_t at = start; at < hostDirectory.size();) {
        std::size_t end = at;
        while (end < hostDirectory.size() && !isSeparator(hostDirectory[end]))
            ++end;
        if (end > at)
            hold(hostDirectory.substr(0, end));
        at = end + 1;
    }
    return held;
}

} // namespace

// Windows resolves no path beneath a handle: the tree always walks, refusing every link.
std::unique_ptr<ConfinedTree> openHostTree(const std::string& hostDirectory, const std::string& shownRoot,
                                           TreeResolution, LinksOnTheWay links)
{
    std::string hostRoot = hostDirectory;
    while (hostRoot.size() > 3 && (hostRoot.back() == '/' || hostRoot.back() == '\\'))
        hostRoot.pop_back();
    if (links == LinksOnTheWay::Refused) {
        std::vector<Handle> held = openWithoutLinks(hostRoot, shownRoot);
        Handle root = std::move(held.back());
        held.pop_back();
        return std::make_unique<HostConfinedTree>(std::move(root), basics::HostPath(hostRoot), shownRoot,
                                                  std::move(held));
    }
    Handle root(CreateFileW(hostWidePath(hostDirectory).c_str(), FILE_READ_ATTRIBUTES, shareButDelete,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!root.valid() || !GetFileInformationByHandle(root.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw Failure(FailureKind::NotFound,
                      "Cannot open " + shownRoot + ": " + hostDirectory + " is no directory",
                      static_cast<int>(GetLastError()));
    return std::make_unique<HostConfinedTree>(std::move(root), basics::HostPath(hostRoot), shownRoot);
}

} // namespace platform

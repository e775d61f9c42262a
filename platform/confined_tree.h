#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

enum class EntryType { Directory, RegularFile, Other };

// Whether a written file is put on disk when finished, or left to the system to write when it likes
// (for a file whose loss in a crash costs nothing).
enum class Flush { ToDisk, Skip };

struct TreeEntry
{
    std::string name;
    EntryType type = EntryType::Other;
    FileStat stat;
    // A symbolic link (on Windows, any reparse point) as a listing found it: listAtMost shows what it
    // leads to, listUnfollowed the link itself (type Other).
    bool isLink = false;
};

// A regular file of a confined tree, opened for reading or newly created for writing.
class TreeFile
{
  public:
    virtual ~TreeFile() = default;

    // The file's metadata as it was when opened; reading ends at its length.
    virtual const FileStat& openedStat() const = 0;
    // The file's metadata as it is now, through the open file (wherever its name has gone since).
    virtual FileStat currentStat() = 0;
    // Reads up to size bytes; gives 0 at the end (the length the file had when opened, or where it
    // was cut short since) and, once skipHole has looked, before the next hole it would skip.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Moves the reading past the hole (a range that holds no data and reads as zeros) it stands in when
    // the hole is at least shortest bytes long or runs to the end, and gives the hole's length; gives 0
    // on data, in a shorter hole and where the system does not tell holes from data. The reads after
    // it stop before the next such hole; shorter holes between read as zeros.
    virtual std::uint64_t skipHole(std::uint64_t shortest) = 0;
    // The bytes of the file as opened less its holes of at least shortest bytes (and one at its end):
    // what a copy that skips such holes writes. The length where the system does not tell holes.
    virtual std::uint64_t dataLength(std::uint64_t shortest) = 0;
    virtual void write(std::string_view bytes) = 0;
    // Goes on writing count bytes further on, leaving a hole where the file system keeps holes (zeros
    // where it does not); finish gives the file its length when the hole is at its end.
    virtual void leaveHole(std::uint64_t count) = 0;
    // Makes this file, made by createNew and not yet written, a clone of source (a file openToRead
    // gave, of this tree or another): the contents source has now, its blocks shared on disk until
    // either file is written (a reflink), so that no byte is copied. Gives false, having written
    // nothing, where the system makes no clone (a file system without them, source on another, a host
    // without them). finish gives it its modification time, as it does a written file.
    virtual bool cloneFrom(const TreeFile& source) = 0;
    // Gives a written file its modification time and, with Flush::ToDisk, puts it on disk.
    virtual void finish(std::int64_t seconds, std::int64_t nanoseconds, Flush flush) = 0;
    // Starts putting on disk what the file holds so far (written through any handle) without waiting
    // for it, so that a flush at its end has little left to write; nothing where the system has no
    // such call (Windows). Never fails: the flush at the end tells what could not be written.
    virtual void startFlush() = 0;
    // Gives the file the permission bits given less the process's umask, as createNew gives a new
    // file, through the open file (wherever its name has gone since). On Windows the access control
    // list the file has decides, and nothing changes.
    virtual void setPermissions(std::uint32_t permissions) = 0;
    // Deletes a file made by createNew from the directory it was made in, by its name there,
    // wherever links and swaps have led that directory's path since.
    virtual void discard() = 0;
};

// How deep ConfinedTree::removeTree goes below the directory it deletes.
inline constexpr int MaxRemovalDepth = 256;

// What ConfinedTree::removeTree could not delete: the count and the first, as failures name them.
struct EntriesLeft
{
    int count = 0;
    std::string first; // "C:\d\x: Permission denied"

    void add(const std::string& shownPath, const std::string& reason);
    // Fails with the count and the first when anything was left.
    void throwIfAny(const std::string& shownDirectory) const;
};

// Permission bits for ConfinedTree::createNew: those of any new file, and those of a file only its
// owner may read and write.
inline constexpr std::uint32_t NewFilePermissions = 0666;
inline constexpr std::uint32_t PrivateFilePermissions = 0600;

// A host directory and everything beneath it, reached through a handle on the directory: every
// operation resolves its path beneath that handle in the same call that uses it, so no symbolic
// link (and no directory swapped for one meanwhile) ever leads it out. Paths are components below
// the directory, without "." or ".."; the empty path is the directory itself. Failures name paths as
// the shown root (say "C:") followed by the components. A link that would lead out fails with
// LeadsOutside; where the kernel cannot resolve beneath a handle, every link does.
class ConfinedTree
{
  public:
    using Path = std::vector<std::string>;

    virtual ~ConfinedTree() = default;

    // The path with its existing components in the case they have on disk: the exact name when it
    // exists, else the first entry equal to it regardless of case. Components from the first missing
    // one on keep the case given.
    virtual Path foundCase(const Path& path) = 0;
    // What the path names (following links that stay in the tree), or nothing when it is missing.
    virtual std::optional<TreeEntry> find(const Path& path) = 0;
    // The entries of a directory, hidden ones included, each with the metadata of what it names. A
    // link is shown as its target when that lies in the tree, and left out otherwise.
    std::vector<TreeEntry> list(const Path& directory) { return listAtMost(directory, SIZE_MAX); }
    // list, reading no further than atMost entries: a caller that takes n asks for n + 1 to learn
    // that there are more, without holding a directory of any size.
    std::vector<TreeEntry> listAtMost(const Path& directory, std::size_t atMost);
    // listAtMost with each entry handed to take as it is read, in the same order, so that a caller
    // keeping only part of each never holds them all as entries too (a directory of a million
    // entries is a hundred megabytes of them). An exception from take ends the listing.
    virtual void listEachAtMost(const Path& directory, std::size_t atMost,
                                const std::function<void(TreeEntry&&)>& take) = 0;
    // listAtMost for a walk that must follow no link: the directory is reached without following
    // any (a link on the way or at the directory itself, one swapped in meanwhile too, fails with
    // LeadsOutside), and each link among the entries is shown as itself (isLink, type Other), never
    // as what it leads to.
    virtual std::vector<TreeEntry> listUnfollowed(const Path& directory, std::size_t atMost) = 0;
    // Opens a regular file for reading; anything else fails with NotRegularFile without waiting
    // (a FIFO without writer, a device).
    virtual std::unique_ptr<TreeFile> openToRead(const Path& file) = 0;
    // Creates a new file for writing, never through a link; fails with AlreadyExists when anything
    // stands at the name. It gets the permission bits given less the process's umask, as any new
    // file does; on Windows the access control list it inherits from its directory decides.
    virtual std::unique_ptr<TreeFile> createNew(const Path& file, std::uint32_t permissions) = 0;
    // Moves the entry from to to and makes the change durable. With replace, an entry at to is
    // replaced in the same step; without, the move fails with AlreadyExists when one stands there.
    virtual void move(const Path& from, const Path& to, bool replace) = 0;
    // Makes a new entry at the path for a file openToRead gave (of this tree or another): the very
    // file opened, whatever its path names by now, never through a link at the new name. Both names
    // then share the file's contents and times, so nothing may ever write through the new one. Gives
    // false where the system does not allow it (the file on another file system or not the caller's
    // to link, a host without such links), having made nothing. Fails with AlreadyExists when
    // anything stands at the name.
    virtual bool linkOpened(const Path& file, const TreeFile& opened) = 0;
    // Moves the regular file at file in the tree other (not a link, which stays) to `to` in this tree,
    // where nothing stands, without copying its bytes; with Flush::ToDisk the move is made durable in
    // both folders (Skip: the caller syncs the file system). Gives false, having moved nothing, where
    // the two trees lie on different file systems or the system has no such move: the caller copies.
    virtual bool moveInFrom(ConfinedTree& other, const Path& file, const Path& to, Flush flush) = 0;
    // Makes a new, empty directory at the path, never through a link; its parent must exist already.
    // Fails with AlreadyExists when anything stands at the name (a link too, wherever it leads). It
    // gets 0777 less the process's umask, as any new directory does; on Windows the access control
    // list it inherits from its parent decides.
    virtual void makeDirectory(const Path& directory) = 0;
    // Deletes the entry at the path (a link itself, never its target); directories are refused.
    virtual void remove(const Path& file) = 0;
    // Deletes the entry at the path when it is a regular file (not a link); gives whether it did.
    virtual bool removeIfRegular(const Path& file) = 0;
    // Deletes the directory at the path and everything beneath it, walking beneath handles on the
    // directories themselves: a link inside is deleted as itself, never followed, and a directory
    // swapped for a link meanwhile is deleted as that link or left, never walked into. A link at the
    // path itself is deleted as a link. Asks stopRequested between entries and gives false, having
    // deleted a part, when it says so. Entries that could not be deleted (and directories deeper than
    // MaxRemovalDepth levels, which are not entered) fail it at the end with their count and the first
    // of them. The tree's own directory (the empty path) is refused.
    virtual bool removeTree(const Path& directory, const std::function<bool()>& stopRequested) = 0;
    // Whether the tree's directory has been deleted since it was opened (moving it does not count).
    virtual bool rootDeleted() = 0;
    // The bytes this user may still write on the file system that holds the tree's directory.
    virtual std::uint64_t freeSpace() = 0;
    // Whether syncFileSystem can put everything written on the tree's file system on disk in one call,
    // so that many files written with Flush::Skip need not be flushed one by one.
    virtual bool syncsWholeFileSystem() const = 0;
    // Puts everything written on the tree's file system on disk (where syncsWholeFileSystem).
    virtual void syncFileSystem() = 0;
};

// How a host tree resolves its paths.
// The walk behind ConfinedTree::foundCase, alike on every host: nameOnDisk gives the name an entry of
// directory has on disk for name, or none when no entry has it regardless of case.
ConfinedTree::Path
foundCaseOf(const ConfinedTree::Path& path,
            const std::function<std::optional<std::string>(const ConfinedTree::Path& directory,
                                                           const std::string& name)>& nameOnDisk);

// A path of a tree as failures name it: the shown root and the components ("C:\a\b"); the root
// itself with its separator ("C:\").
std::string shownTreePath(const std::string& shownRoot, const ConfinedTree::Path& path);

// Opens the tree of an existing host directory. Fails with NotFound when it is no directory, and
// with LeadsOutside when links are refused and the directory is one or lies under one.
std::unique_ptr<ConfinedTree> openHostTree(const std::string& hostDirectory, const std::string& shownRoot,
                                           TreeResolution resolution = TreeResolution::Best,
                                           LinksOnTheWay links = LinksOnTheWay::Followed);

} // namespace platform

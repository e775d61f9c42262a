#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_numbers.h"

namespace platform {

class ConfinedTree;

// Whether opening a host directory by its path may pass through symbolic links (on Windows, any
// reparse point) on the way to it, the directory itself included.
enum class LinksOnTheWay {
    Followed, // as any program opens a path
    Refused,  // a link at any component fails with LeadsOutside
};

// How a confined tree resolves the paths beneath its directory.
enum class TreeResolution {
    Best,           // beneath the handle by the kernel where it can (links that stay inside followed),
                    // else by walking
    WalkComponents, // component by component, refusing every link (Windows' trees always walk)
};

// What the file system records about a file. Times have the finest resolution it keeps.
struct FileStat
{
    std::uint64_t length = 0;
    std::int64_t modifiedSeconds = 0; // since the epoch
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0; // inode change time
    std::int64_t changedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    // The read, write and execute bits of owner, group and others (0777 at most); 0 on Windows,
    // where the access control list decides.
    std::uint32_t permissions = 0;

    friend bool operator==(const FileStat&, const FileStat&) = default;
};

// One entry of a directory as a file list shows it: an ordinary file or a subdirectory, following
// links, with the length and modification time of what it leads to.
struct DirectoryEntry
{
    std::string name;
    bool isDirectory = false;
    std::uint64_t length = 0;         // 0 for a directory
    std::int64_t modifiedSeconds = 0; // since the epoch

    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

enum class OpenMode {
    Read,            // existing file, reading
    Append,          // appending; created when missing
    Create,          // created empty, replacing any earlier content
    CreateExclusive, // created; fails with AlreadyExists when a file stands there
    CreatePrivate,   // as CreateExclusive, and only this user may read or write it: mode 0600 on POSIX;
                     // on Windows the ACL of the user's own directories it is made in keeps others out
    ReadWrite,       // existing file, single-byte reads and writes at positions
    Directory,       // existing directory, held open for tryLock() and stat(); nothing to read or write
};

// An open file. It holds its file number (the lowest free one when it was opened) until it is
// destroyed, which closes it.
class File
{
  public:
    virtual ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int number() const { return m_number.number(); }
    // Gives the file's number back while the file stays open: for a file kept open only so that no
    // other file takes its identity, which the numbers of the files opened meanwhile should not show.
    virtual void giveBackNumber() { m_number.giveBack(); }

    // The next line by the databank rules: CR LF or a lone CR ends a line, a lone LF stays inside
    // it. Gives false, leaving line empty, when nothing is left to read.
    virtual bool readLine(std::string& line) = 0;
    // Bytes that readLine has gone through so far, line ends included: whether a line read ended
    // with CR LF shows in how far it moved this on.
    virtual std::uint64_t lineBytesRead() const = 0;
    // Appends (Append, Create, CreateExclusive, CreatePrivate) or writes at the current position.
    virtual void write(std::string_view bytes) = 0;
    // Byte at position (counted from 1), or -1 past the end.
    virtual int readByte(std::uint64_t position) = 0;
    virtual void writeByte(std::uint64_t position, unsigned char byte) = 0;
    // Writes bytes from position (counted from 1). The host does it in one write call, so bytes
    // that lie within one page of the file reach it whole or not at all when the writer is killed.
    virtual void writeAt(std::uint64_t position, std::string_view bytes) = 0;
    // Puts what was written on disk.
    virtual void sync() = 0;
    // Cuts the file to length bytes (takes back a write that failed half way).
    virtual void truncate(std::uint64_t length) = 0;
    // Takes an exclusive kernel lock on the file without waiting; false when another open file
    // description holds one. The lock goes with the file when it is closed.
    virtual bool tryLock() = 0;
    // Whether another open file description holds an exclusive kernel lock on the file. Looks by
    // taking a shared lock without waiting and giving it back at once, so a holder that comes at
    // that very instant is turned away only for that instant.
    virtual bool lockedElsewhere() = 0;
    // What the file system records about the open file, wherever its path leads by now.
    virtual FileStat stat() = 0;

  protected:
    explicit File(FileNumber number) : m_number(std::move(number)) {}

  private:
    FileNumber m_number;
};

// The file operations of the system, on Windows-style paths (see DriveMap). A relative path or a
// path rooted without a drive is taken from the current drive and directory. Every operation
// throws Failure at its first failing step.
class FileSystem
{
  public:
    virtual ~FileSystem() = default;

    // Bare names of the ordinary files (regular, not hidden) that a path or a pattern names, in the
    // file system's order. The last component may hold "*" and "?", matched regardless of case; a
    // name without wildcards is looked up regardless of case. A missing directory gives no names;
    // a drive that is not ready fails.
    virtual std::vector<std::string> listFiles(const std::string& pattern) = 0;
    // Bare names of the subdirectories of directory that are not hidden, in the file system's order.
    virtual std::vector<std::string> listDirectories(const std::string& directory) = 0;
    // The ordinary files and subdirectories of directory that are not hidden, with their lengths
    // and times, in the file system's order: one pass over the directory, for lists that show them
    // all. The directory's path is taken as it stands: a folder named "a*" is that folder and no
    // pattern. A missing directory gives no entries; a drive that is not ready fails.
    virtual std::vector<DirectoryEntry> listEntries(const std::string& directory) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    virtual FileStat stat(const std::string& path) = 0;
    // The metadata of the ordinary file that exists(path) finds, or nothing when it finds none; one
    // look-up where the file system allows it.
    virtual std::optional<FileStat> ordinaryFileStat(const std::string& path) = 0;
    // True once the file system's clock has moved far enough past the times in stat that any later
    // change of the file is bound to give it a later change time. Until then a later version of the
    // same length may carry the very same times (they advance in coarse steps), so the times cannot
    // yet tell that version from this one.
    virtual bool timesSettled(const FileStat& stat) = 0;
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
    // Moves a file; never replaces: a file at to fails with AlreadyExists.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Atomically puts from in place of to (replacing it) and makes the change durable.
    virtual void replace(const std::string& from, const std::string& to) = 0;
    // Copies a file, replacing the target.
    virtual void copy(const std::string& from, const std::string& to) = 0;
    // Deletes one file (never a directory).
    virtual void remove(const std::string& path) = 0;
    // Deletes every ordinary file that the pattern names (see listFiles), never a directory.
    // Gives the number deleted; a pattern matching nothing fails with NotFound.
    virtual int removeMatching(const std::string& pattern) = 0;
    virtual void createDirectory(const std::string& path) = 0;
    // Makes a directory that only this user may enter, or takes the one standing there if it is a
    // directory (never a link), for files handed to other programs by path (see
    // makePrivateDirectory); failures name its host path.
    virtual void createPrivateDirectory(const std::string& path) = 0;
    // The tree of a host directory (a node's drive folder, a drive's root), for work that must never
    // leave it (see ConfinedTree); failures name its paths from shownRoot on. The directory is found
    // once, here: the tree keeps it wherever it is moved to and whatever takes its path later.
    virtual std::unique_ptr<ConfinedTree> openTree(const std::string& hostDirectory,
                                                   const std::string& shownRoot, LinksOnTheWay links,
                                                   TreeResolution resolution) = 0;

    virtual FileNumbers& fileNumbers() = 0;

    // True when listFiles(path) finds an ordinary file.
    bool exists(const std::string& path) { return !listFiles(path).empty(); }
};

} // namespace platform

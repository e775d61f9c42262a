#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/confined_tree.h"
#include "platform/services.h"

namespace window {

// The local commands' file operations, on Windows paths. Each path is reached beneath its drive's
// folder through the drive's tree, which follows no symbolic link below that folder: a link on the
// way is refused, a link at the name is acted on itself (replaced or refused, never written through),
// and a folder swapped for a link meanwhile leads nowhere. Only regular files are read, and no open
// waits (a FIFO or a device fails at once). Every operation throws platform::Failure naming the cause.

// What stands at a local path, looked at without following a link.
enum class Standing {
    Nothing,
    Directory,
    File, // a regular file, or anything else that is no directory
    Link,
};

// A local path on its drive: the drive's tree, the path's components below the drive's folder in the
// case they have on disk (the last one as given when nothing stands there), and what stands there.
struct LocalPlace
{
    std::unique_ptr<platform::ConfinedTree> tree;
    platform::ConfinedTree::Path path;
    std::string typedName; // the last component as it was given
    Standing standing = Standing::Nothing;
    std::optional<platform::TreeEntry> entry; // for a directory or a file
};

// Finds the place of windowsPath. Fails with LeadsOutside, in words, when a link stands on the way.
LocalPlace localPlace(const platform::Services& services, const std::string& windowsPath);

// A copy of the regular file at from to to, with the source's permission bits and modification time:
// written under a hidden name beside to (never through what stands anywhere) and then moved into
// place. Both ends are looked at and opened, and the hidden file made, when it is made, on the
// thread that makes it; run() may then go on any one thread, since it touches nothing but the files
// opened and the target's tree, which keeps no state between calls.
class LocalFileCopy
{
  public:
    // Fails (platform::Failure, in words) when from is no regular file, or to is a directory, the
    // source itself, or stands and replace is false; a link on the way to either is refused.
    LocalFileCopy(const platform::Services& services, const std::string& from, const std::string& to,
                  bool replace);
    // Deletes the hidden copy, unless it took the target's name.
    ~LocalFileCopy();
    LocalFileCopy(const LocalFileCopy&) = delete;
    LocalFileCopy& operator=(const LocalFileCopy&) = delete;

    // The bytes to copy: the source's length when it was opened.
    std::uint64_t length() const;
    // Copies block by block, telling copied the bytes done after each, then moves the copy to the
    // target's name: what stands there (a file or a link itself) is replaced only when replace was
    // true, and a directory there fails it. Asks stopped between blocks; a stop leaves no copy and
    // gives false. A copy that fails deletes what it made and leaves what stood at to as it was.
    bool run(const std::function<void(std::uint64_t)>& copied, const std::function<bool()>& stopped);

  private:
    std::string m_from;
    std::string m_to;
    bool m_replace;
    LocalPlace m_source;
    std::unique_ptr<platform::TreeFile> m_reader;
    LocalPlace m_target;
    platform::ConfinedTree::Path m_partial;
    std::unique_ptr<platform::TreeFile> m_writer;
    bool m_placed = false;
};

// Renames (moves) the regular file at from to to, within its drive; never replaces what stands at to.
// A new name that differs only in letter case is taken as given.
void renameLocalFile(const platform::Services& services, const std::string& from, const std::string& to);

// Deletes every ordinary file (regular, not hidden, no link) that pattern names (a name is looked up
// regardless of case; the last component may hold "*" and "?"), each through its folder's handle
// once it is seen to be a regular file there. Gives the number deleted; fails with NotFound when the
// pattern names none.
int removeLocalFiles(const platform::Services& services, const std::string& pattern);

// Deletes the ordinary file at path, its name taken as it stands: "a*" is that file, never a
// pattern. Fails with NotFound when no ordinary file stands there.
void removeLocalFile(const platform::Services& services, const std::string& path);

// What a folder holds, everything beneath it counted.
struct FolderContents
{
    std::uint64_t files = 0;   // files, links and anything else that is no folder
    std::uint64_t folders = 0; // folders beneath it, not the folder itself

    bool operator==(const FolderContents&) const = default;
};

// How many entries a count of a local folder reads at most before it gives up: a question waits on it.
inline constexpr std::uint64_t MostEntriesCounted = 100000;

// What the local folder at path holds, walked without following a link (each counted as a file);
// nothing when it holds more than MostEntriesCounted entries or lies deeper than
// platform::MaxRemovalDepth levels. Fails when no folder stands at path.
std::optional<FolderContents> countLocalFolder(const platform::Services& services, const std::string& path);

// Deletes the local folder at path and everything beneath it, following no link (each deleted as
// itself). Fails when no folder stands at path, or naming what could not be deleted.
void removeLocalFolder(const platform::Services& services, const std::string& path);

// Makes a new, empty folder at path; its parent must stand, and nothing may stand at its name.
void makeLocalFolder(const platform::Services& services, const std::string& path);

} // namespace window

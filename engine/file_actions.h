#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/node_map.h"
#include "engine/work_hooks.h"
#include "platform/confined_tree.h"

namespace engine {

class PartialFiles;

// Whether a copy or a rename may replace a file standing at its target.
enum class Replace { Never, Allowed };

// How FileActions::linkOrCopy put a file in place: as a further name of the file, as a clone sharing
// its blocks on disk, or as a copy of its bytes.
enum class Staged { Linked, Cloned, Copied };

// The file actions of requests, on locations on their nodes' drives; every step goes through the
// drive's tree, so nothing is read, written or deleted outside it. Only regular files are read or
// written. Each throws RequestFailure (or platform::Failure for what the system refuses) naming the
// cause, and WorkStopped when the stop check says so half way through a copy, a compare or the
// deletion of a folder.
class FileActions
{
  public:
    // partials, when given, records the partial files of copies while they are written; flush says
    // whether a copy is put on disk before it takes its name (skipped only where a crash loses nothing);
    // freeSpaceReserve is the free space in bytes a copy must leave on the file system it writes to.
    explicit FileActions(PartialFiles* partials = nullptr, platform::Flush flush = platform::Flush::ToDisk,
                         std::uint64_t freeSpaceReserve = 0);

    // Asked between blocks of a copy or a compare whether to give the work up, and told how far a
    // copy has got.
    void setHooks(WorkHooks hooks) { m_hooks = std::move(hooks); }

    // Copies a file: written under a hidden partial name beside the target (created afresh, never
    // through a link), given the source's modification time and moved into place, so a half-copied
    // target is never seen. The copy gets permissions (by default the source's permission bits) less
    // the umask, as a plain copy does; nothing of the owner. With Replace::Never an existing target
    // stays as it is and the copy fails. A source that changes while it is read (its size or its
    // modification time) fails the copy, and the target stays as it is; no more than the length it had
    // when opened is ever written. Holes of the source of a block or more stay holes where the target's
    // file system keeps them. A copy that would leave less than the reserve free is refused first.
    void copy(const NodeLocation& from, const NodeLocation& to, Replace replace,
              std::optional<std::uint32_t> permissions = std::nullopt);
    // Puts a file of the engine's own (one nothing else writes or renames, its staging) at to as copy
    // puts a copy there, without copying its bytes where both trees lie on one file system: moved under
    // a partial name beside the target (recorded before it stands there), given permissions less the
    // umask and put on disk through the file held open since before the move (whatever the node's
    // owner does to names meanwhile), then moved into place. Gives false, having changed nothing,
    // where the trees lie on different file systems or the system has no such move: the caller copies.
    bool moveIn(const NodeLocation& from, const NodeLocation& to, Replace replace, std::uint32_t permissions);
    // Puts the file at to, a free name in a directory where nothing ever writes through a name (the
    // engine's staging), and tells how: as a further name of the very file opened where the system
    // allows, sharing its contents and modification time; else as a clone of the file opened (its
    // blocks shared on disk until either is written) where the file system makes them; else as a copy.
    // A clone or a copy gets permissions as copy gives them, the source's modification time, and fails
    // as copy fails when the file changed since it was opened.
    Staged linkOrCopy(const NodeLocation& from, const NodeLocation& to,
                      std::optional<std::uint32_t> permissions = std::nullopt);
    // Writes a copy of the file from as a new file at to, where nothing stands (a folder job's own
    // hidden staging folder, which is moved into place whole): no partial name, no move; the copy's
    // checks and permissions as copy makes them, put on disk as flush says.
    void writeNew(const NodeLocation& from, const NodeLocation& to, platform::Flush flush);
    const WorkHooks& hooks() const { return m_hooks; }
    // Renames (moves) a file within its drive. With Replace::Never an existing target stays as it
    // is and the rename fails; a change of letter case alone is always made.
    void rename(const NodeLocation& from, const NodeLocation& to, Replace replace);
    // Deletes a file, or a folder and everything beneath it (a link inside deleted as itself, never
    // followed), asking the stop check between entries; the drive's own folder is refused.
    void remove(const NodeLocation& location);
    // Makes one new directory, in a directory that stands; refused when anything stands at its name,
    // a link included.
    void makeDirectory(const NodeLocation& directory);
    // Compares two files by size, modification time and contents; gives the verdict as one line.
    std::string compare(const NodeLocation& a, const NodeLocation& b);

    std::uint64_t freeSpaceReserve() const { return m_freeSpaceReserve; }

    // Blocks read and written at a time, between which the stop check is asked. Holes shorter than a
    // block are written as zeros: they would save little room for the calls each one costs.
    static constexpr std::size_t BlockSize = 1 << 20;

  private:
    // The entry of an existing file; refuses directories and missing files.
    platform::TreeEntry requireFile(const NodeLocation& file);
    // Refuses a target that is a directory or whose directory does not exist; gives what stands
    // at the target now.
    std::optional<platform::TreeEntry> requireTargetPlace(const NodeLocation& target);
    std::unique_ptr<platform::TreeFile> openToRead(const NodeLocation& file);
    // The copy of the file opened from from to the checked target.
    void copyOpened(platform::TreeFile& reader, const NodeLocation& from, const NodeLocation& to,
                    Replace replace, std::optional<std::uint32_t> permissions);
    // The clone of the file opened from from, made at to with the permission bits given; false, having
    // made nothing, where the file system makes no clone.
    bool cloneOpened(platform::TreeFile& reader, const NodeLocation& from, const NodeLocation& to,
                     std::uint32_t permissions);
    // Runs make on the partial names of a file bound for target in turn, each recorded before make
    // runs, until make finds one free (it fails with AlreadyExists at a name taken); gives that name, or
    // nothing, the name forgotten again, when make gives false. Fails when no name is free.
    std::optional<basics::WindowsPath>
    makePartial(const NodeLocation& target, const std::function<bool(const basics::WindowsPath&)>& make);
    // Creates the partial file of a copy to target with the permission bits given, recorded; gives
    // its path and the open file.
    std::pair<basics::WindowsPath, std::unique_ptr<platform::TreeFile>>
    createPartial(const NodeLocation& target, std::uint32_t permissions);
    // Moves a written partial file to its target's place; a target made meanwhile stays as it is
    // (Replace::Never).
    void movePartialIntoPlace(const basics::WindowsPath& partial, const NodeLocation& to, Replace replace);
    void throwIfStopped() const;
    // Copies what reader holds (as opened) into writer, block by block, asking the stop check between
    // blocks and telling the progress; holes of a block or more left as holes. Fails the copy when the
    // source changed while it was read.
    void copyContents(platform::TreeFile& reader, platform::TreeFile& writer, const NodeLocation& from,
                      platform::Flush flush);
    // The bytes a copy of what reader holds writes: its length less the holes it skips.
    static std::uint64_t bytesToWrite(platform::TreeFile& reader);

    PartialFiles* m_partials;
    platform::Flush m_flush;
    std::uint64_t m_freeSpaceReserve;
    WorkHooks m_hooks;
    std::string m_block; // the block copies read into and write from
};

// Refuses (RequestFailure) to write bytes onto the file system of tree when that would leave less than
// reserve bytes free there; place says where, for the message ("for C:\a.txt on node-a").
void requireFreeSpace(platform::ConfinedTree& tree, const std::string& place, std::uint64_t bytes,
                      std::uint64_t reserve);

// What a comparison tells of each file.
struct ComparedFile
{
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
};

// The verdict of a comparison as one line: sizes, modification times, then contents (the caller's
// words for what it found of them).
std::string comparisonText(const std::string& a, const std::string& b, const ComparedFile& first,
                           const ComparedFile& second, const std::string& contents);

// "C:\a\b.txt on node-a": how messages name a location.
std::string describe(const NodeLocation& location);

} // namespace engine

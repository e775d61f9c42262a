/*
 * Carries out the local commands' file operations through a platform::ConfinedTree opened on each
 * path's drive. localPlace() resolves a Windows path to that tree, its on-disk components and what
 * stands at the name, trying the exact name first and then one matching regardless of case; every
 * operation starts from it. onTree() and standingAt() turn the tree's LeadsOutside failures into
 * link refusals in the user's words. LocalFileCopy writes to a hidden file created beside the
 * target and moves it into place only once whole, while the remove, count and folder functions act
 * through the same tree so that no link is followed.
 */
#include "window/local_files.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "basics/name_match.h"
#include "basics/windows_path.h"
#include "platform/failure.h"

namespace window {

namespace {

using platform::ConfinedTree;
using platform::Failure;
using platform::FailureKind;

// Each read and write moves at most 1 MiB (1,048,576 bytes), which also bounds how long a stop
// waits.
constexpr std::size_t BlockSize = 1 << 20;
// Hidden names .moxdesk-part-1 through .moxdesk-part-100 are tried before a copy gives up.
constexpr int PartialNamesTried = 100;

Failure linkRefused(const std::string& windowsPath)
{
    return Failure(FailureKind::LeadsOutside,
                   windowsPath + " is a symbolic link, which the local commands do not follow");
}

Failure linkOnTheWay(const std::string& windowsPath, int osError = 0)
{
    return Failure(FailureKind::LeadsOutside,
                   "Cannot reach " + windowsPath +
                       ": a symbolic link stands on the way, and the local commands follow none",
                   osError);
}

// Runs a step of the tree, telling a link met on the way in the local commands' words.
template <typename Step> auto onTree(const std::string& windowsPath, Step step)
{
    try {
        return step();
    } catch (const Failure& failure) {
        if (failure.kind() != FailureKind::LeadsOutside)
            throw;
        // Any other kind passes untouched; the tree failure's OS error is kept in the reworded
        // one.
        throw linkOnTheWay(windowsPath, failure.osError());
    }
}

// What stands at path of tree, seen without following a link: a link at the name itself makes the
// walk refuse it, while the folder holding it is reached.
std::pair<Standing, std::optional<platform::TreeEntry>> standingAt(ConfinedTree& tree,
                                                                   const ConfinedTree::Path& path)
{
    try {
        const std::optional<platform::TreeEntry> entry = tree.find(path);
        if (!entry)
            return {Standing::Nothing, std::nullopt};
        return {entry->type == platform::EntryType::Directory ? Standing::Directory : Standing::File, entry};
    } catch (const Failure& failure) {
        // Only LeadsOutside becomes Standing::Link; any other failure still propagates.
        if (failure.kind() != FailureKind::LeadsOutside)
            throw;
        return {Standing::Link, std::nullopt};
    }
}

bool sameFile(const platform::FileStat& a, const platform::FileStat& b)
{
    // Device and inode together identify one file, so two names reaching it compare equal.
    return a.device == b.device && a.inode == b.inode;
}

ConfinedTree::Path parentOf(const ConfinedTree::Path& path)
{
    // Drops the last component: {"a","b"} gives {"a"}; an empty path, the drive's folder, stays
    // empty.
    return ConfinedTree::Path(path.begin(), path.end() - (path.empty() ? 0 : 1));
}

// The place of a file to be read: a regular file.
LocalPlace sourcePlace(const platform::Services& services, const std::string& from)
{
    LocalPlace source = localPlace(services, from);
    switch (source.standing) {
    case Standing::Nothing:
        throw Failure(FailureKind::NotFound, "Cannot open " + from + ": no such file");
    case Standing::Directory:
        throw Failure(FailureKind::InvalidArgument, from + " is a directory, not a file");
    case Standing::Link:
        throw linkRefused(from);
    case Standing::File:
        break;
    }
    // Standing::File also covers anything that is no directory, so the entry's own type is
    // checked.
    if (source.entry->type != platform::EntryType::RegularFile)
        throw Failure(FailureKind::NotRegularFile, from + " is not a regular file");
    return source;
}

// A file of a hidden name of its own in folder of tree, for a copy to to: made exclusively, so that
// nothing that stands there, a link above all, is written through.
std::pair<ConfinedTree::Path, std::unique_ptr<platform::TreeFile>>
createPartial(ConfinedTree& tree, const ConfinedTree::Path& folder, const std::string& to,
              std::uint32_t permissions)
{
    // The folder plus one slot, whose name each attempt overwrites.
    ConfinedTree::Path partial = folder;
    partial.emplace_back();
    for (int attempt = 1; attempt <= PartialNamesTried; ++attempt) {
        partial.back() = ".moxdesk-part-" + std::to_string(attempt);
        try {
            // Only an AlreadyExists failure moves on to the next number; any other failure ends
            // the attempt.
            return {partial, onTree(to, [&] { return tree.createNew(partial, permissions); })};
        } catch (const Failure& failure) {
            if (failure.kind() != FailureKind::AlreadyExists)
                throw;
        }
    }
    throw Failure(FailureKind::AlreadyExists,
                  "Cannot copy to " + to + ": the names for a partial copy beside it are all taken");
}

} // namespace

LocalPlace localPlace(const platform::Services& services, const std::string& windowsPath)
{
    // Made absolute by the drives service first, so a relative path gets its drive before
    // full.drive() is read.
    const basics::WindowsPath full(services.drives.absolute(windowsPath));
    LocalPlace place;
    // The tree is rooted at the drive's host folder and labelled with the drive, as "C:" for drive
    // C.
    place.tree =
        services.files.openTree(services.drives.hostRoot(full.drive()), std::string{full.drive(), ':'},
                                platform::LinksOnTheWay::Followed, platform::TreeResolution::WalkComponents);
    const std::vector<std::string>& components = full.components();
    // A bare drive has no components: its folder always counts as a directory.
    if (components.empty()) {
        place.standing = Standing::Directory;
        place.entry = place.tree->find({});
        return place;
    }
    place.typedName = components.back();
    ConfinedTree& tree = *place.tree;
    // The parent's components are taken in their on-disk case; the walk fails, in words, when a
    // link stands among them.
    place.path = onTree(windowsPath, [&] { return tree.foundCase(parentOf(components)); });
    place.path.push_back(place.typedName);
    std::tie(place.standing, place.entry) = standingAt(tree, place.path);
    if (place.standing == Standing::Nothing) {
        // Not of that exact name: an entry equal to it regardless of case is the one meant.
        ConfinedTree::Path found = place.path;
        // foundCase gives the whole path in disk case, of which only the last component is kept:
        // typed "readme.TXT" finds "README.txt".
        found.back() = onTree(windowsPath, [&] { return tree.foundCase(place.path); }).back();
        // Looked at again only when another name was found; otherwise Nothing stands and path
        // keeps the typed name.
        if (found.back() != place.path.back()) {
            place.path = std::move(found);
            std::tie(place.standing, place.entry) = standingAt(tree, place.path);
        }
    }
    return place;
}

LocalFileCopy::LocalFileCopy(const platform::Services& services, const std::string& from,
                             const std::string& to, bool replace)
    : m_from(from), m_to(to), m_replace(replace), m_source(sourcePlace(services, from))
{
    // Regular files alone, opened without waiting: a FIFO swapped in since fails here at once.
    m_reader = onTree(from, [&] { return m_source.tree->openToRead(m_source.path); });
    // The stat of the handle actually opened, so the checks below concern the very file that will
    // be read.
    const platform::FileStat& opened = m_reader->openedStat();

    m_target = localPlace(services, to);
    switch (m_target.standing) {
    case Standing::Directory:
        throw Failure(FailureKind::InvalidArgument,
                      "Cannot copy " + from + " to " + to + ": it is a directory");
    case Standing::File:
        // Same device and inode means the target is the source itself, reached under another name
        // or case.
        if (sameFile(m_target.entry->stat, opened))
            throw Failure(FailureKind::AccessDenied, "Cannot copy " + from + " onto itself");
        // A distinct existing file is then handled like a link: only replace lets the copy go on.
        [[fallthrough]];
    case Standing::Link:
        if (!replace)
            throw Failure(FailureKind::AlreadyExists, "Cannot copy " + from + " to " + to + ": it exists");
        break;
    case Standing::Nothing:
        break;
    }
    // Written beside the target under a hidden name of its own, created exclusively, and then moved
    // into place: the old file stays whole until the copy is, and what stands at the name (a link
    // itself, never its target) is replaced only when the user said so.
    std::tie(m_partial, m_writer) =
        createPartial(*m_target.tree, parentOf(m_target.path), to, opened.permissions);
}

LocalFileCopy::~LocalFileCopy()
{
    // Once moved into place, the hidden name no longer exists, so nothing is discarded.
    if (m_placed)
        return;
    try {
        m_writer->discard();
    } catch (const Failure&) {
        // Already gone, or no longer ours to delete: the first failure is the one to tell.
    }
}

std::uint64_t LocalFileCopy::length() const
{
    return m_reader->openedStat().length;
}

bool LocalFileCopy::run(const std::function<void(std::uint64_t)>& copied,
                        const std::function<bool()>& stopped)
{
    const platform::FileStat& opened = m_reader->openedStat();
    // One zero-filled 1 MiB buffer, reused for every block.
    std::string block(BlockSize, '\0');
    std::uint64_t done = 0;
    // Only the length seen at open is copied: bytes appended later are left out, and a source that
    // shrinks ends the loop early.
    while (done < opened.length) {
        if (stopped())
            return false;
        // Never asks past the remaining bytes: a 2.5 MiB file reads 1 MiB, 1 MiB and 0.5 MiB, and
        // copied hears 1048576, 2097152 and 2621440.
        const std::size_t count = m_reader->read(
            block.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), opened.length - done)));
        // End of file before the expected length; the check below reports the copy as cut short.
        if (count == 0)
            break;
        m_writer->write(std::string_view(block.data(), count));
        done += count;
        copied(done);
    }
    if (done != opened.length)
        throw Failure(FailureKind::Io, "Cannot copy " + m_from + ": it was cut short while it was copied");
    // Asked once more after the last block, so a stop that came during it still leaves no copy at
    // the target.
    if (stopped())
        return false;
    // The copy gets the source's modification time; no flush is made.
    m_writer->finish(opened.modifiedSeconds, opened.modifiedNanoseconds, platform::Flush::Skip);
    try {
        // The move replaces what stands at the target only when m_replace is set; a file created
        // there since the constructor's check surfaces as AlreadyExists and is reworded.
        onTree(m_to, [&] { m_target.tree->move(m_partial, m_target.path, m_replace); });
    } catch (const Failure& failure) {
        if (failure.kind() == FailureKind::AlreadyExists)
            throw Failure(FailureKind::AlreadyExists,
                          "Cannot copy " + m_from + " to " + m_to + ": it exists");
        throw;
    }
    // Set only after the move succeeds, so any earlier throw lets the destructor delete the hidden
    // file.
    m_placed = true;
    return true;
}

void renameLocalFile(const platform::Services& services, const std::string& from, const std::string& to)
{
    // The source must be a regular file; the target is only looked at.
    const LocalPlace source = sourcePlace(services, from);
    const LocalPlace target = localPlace(services, to);
    const basics::WindowsPath fromPath(services.drives.absolute(from));
    const basics::WindowsPath toPath(services.drives.absolute(to));
    // Compared after both lookups, so a missing source fails before a drive mismatch does.
    if (fromPath.drive() != toPath.drive())
        throw Failure(FailureKind::InvalidArgument,
                      "Cannot rename " + from + " to " + to + ": a file is renamed only within its drive");
    // The new name keeps the letter case typed, not the case of any entry found regardless of
    // case.
    ConfinedTree::Path newPath = parentOf(target.path);
    newPath.push_back(target.typedName);
    switch (target.standing) {
    case Standing::Nothing:
        break;
    case Standing::File:
        // The file itself under a name that differs in letter case only: it takes the case given.
        if (sameFile(target.entry->stat, source.entry->stat) &&
            parentOf(target.path) == parentOf(source.path)) {
            if (newPath == source.path)
                return;
            break;
        }
        [[fallthrough]];
    case Standing::Directory:
    case Standing::Link:
        throw Failure(FailureKind::AlreadyExists, "Cannot rename " + from + " to " + to + ": it exists");
    }
    // Moved within the source's tree without replacing; the target's tree served only for the
    // lookup.
    onTree(to, [&] { source.tree->move(source.path, newPath, false); });
}

namespace {

bool isOrdinary(const platform::TreeEntry& entry)
{
    // Hidden names are left alone, as are links and entries that are not regular files.
    return entry.type == platform::EntryType::RegularFile && !basics::isHiddenName(entry.name);
}

// Deletes files of folder's tree, each through the handle of its folder, walked to afresh, once it is
// seen there as a regular file. named names them in failures.
int removeFiles(const LocalPlace& folder, const std::vector<ConfinedTree::Path>& files,
                const std::string& named)
{
    // No candidate at all: nothing matched.
    if (files.empty())
        throw Failure(FailureKind::NotFound, "No file matches " + named);
    int removed = 0;
    for (const ConfinedTree::Path& file : files) {
        // A false from removeIfRegular means the file is gone or is no longer a regular file; it
        // is skipped.
        if (onTree(named, [&] { return folder.tree->removeIfRegular(file); }))
            ++removed;
    }
    // Candidates existed, but none was still a regular file when its turn came.
    if (removed == 0)
        throw Failure(FailureKind::NotFound, "No file matches " + named + " any longer");
    return removed;
}

} // namespace

void removeLocalFile(const platform::Services& services, const std::string& path)
{
    const LocalPlace place = localPlace(services, path);
    std::vector<ConfinedTree::Path> files;
    // A hidden file, a link or a directory leaves the list empty, so removeFiles reports NotFound.
    if (place.standing == Standing::File && isOrdinary(*place.entry))
        files.push_back(place.path);
    removeFiles(place, files, path);
}

int removeLocalFiles(const platform::Services& services, const std::string& pattern)
{
    const basics::WindowsPath full(services.drives.absolute(pattern));
    // The drive's root has no file name; an empty name leaves files empty, so NotFound is
    // reported.
    const std::string name = full.isRoot() ? std::string() : full.fileName();
    if (basics::hasWildcards(full.parent().text()))
        throw Failure(FailureKind::InvalidArgument,
                      "Wildcards are allowed only in the file name: " + pattern);
    // A name without "*" or "?" is one file, deleted or refused by removeLocalFile, and counts as
    // 1.
    if (!name.empty() && !basics::hasWildcards(name)) {
        removeLocalFile(services, pattern);
        return 1;
    }
    LocalPlace folder;
    std::vector<ConfinedTree::Path> files;
    if (!name.empty()) {
        // "C:\logs\*.txt" gives the folder C:\logs and the name "*.txt".
        folder = localPlace(services, full.parent().text());
        if (folder.standing == Standing::Link)
            throw linkOnTheWay(pattern);
        // A folder that is missing or is a file leaves files empty and ends in NotFound.
        if (folder.standing == Standing::Directory) {
            for (const platform::TreeEntry& entry :
                 onTree(pattern, [&] { return folder.tree->list(folder.path); })) {
                if (isOrdinary(entry) && basics::matchesPattern(entry.name, name)) {
                    files.push_back(folder.path);
                    files.back().push_back(entry.name);
                }
            }
        }
    }
    return removeFiles(folder, files, pattern);
}

namespace {

// The folder standing at path, refused in words when none does.
LocalPlace folderPlace(const platform::Services& services, const std::string& path)
{
    LocalPlace folder = localPlace(services, path);
    switch (folder.standing) {
    case Standing::Directory:
        return folder;
    case Standing::Link:
        throw linkRefused(path);
    case Standing::File:
        throw Failure(FailureKind::InvalidArgument, path + " is a file, not a folder");
    case Standing::Nothing:
        break;
    }
    throw Failure(FailureKind::NotFound, "Cannot find the folder " + path);
}

// Counts what lies beneath folder into contents, depth levels below the counted folder; false once
// the bounds are passed.
bool countBeneath(ConfinedTree& tree, ConfinedTree::Path& folder, int depth, FolderContents& contents)
{
    // Deeper than platform::MaxRemovalDepth: the whole count is abandoned.
    if (depth > platform::MaxRemovalDepth)
        return false;
    // The entries still allowed, clamped at zero so that the unsigned subtraction never wraps.
    const std::uint64_t room =
        MostEntriesCounted - std::min(MostEntriesCounted, contents.files + contents.folders);
    // One more than the room is asked for, so passing the bound is noticed: with 99,998 counted,
    // room is 2 and a third entry returns false, while exactly two end at 100,000 and succeed.
    const std::vector<platform::TreeEntry> entries = tree.listUnfollowed(folder, room + 1);
    for (const platform::TreeEntry& entry : entries) {
        if (contents.files + contents.folders >= MostEntriesCounted)
            return false;
        // Links are counted as files and never entered, even one leading to a folder.
        if (entry.isLink || entry.type != platform::EntryType::Directory) {
            ++contents.files;
            continue;
        }
        ++contents.folders;
        // The same path is extended for the recursion and restored after, so the caller's folder
        // is unchanged.
        folder.push_back(entry.name);
        const bool counted = countBeneath(tree, folder, depth + 1, contents);
        folder.pop_back();
        if (!counted)
            return false;
    }
    return true;
}

} // namespace

std::optional<FolderContents> countLocalFolder(const platform::Services& services, const std::string& path)
{
    LocalPlace folder = folderPlace(services, path);
    FolderContents contents;
    // Depth starts at 1 for the folder's direct entries.
    const bool counted = onTree(path, [&] { return countBeneath(*folder.tree, folder.path, 1, contents); });
    if (!counted)
        return std::nullopt;
    return contents;
}

void removeLocalFolder(const platform::Services& services, const std::string& path)
{
    LocalPlace folder = folderPlace(services, path);
    // The stop callback never asks to stop, so the removal is not cut short by a stop.
    onTree(path, [&] { return folder.tree->removeTree(folder.path, [] { return false; }); });
}

void makeLocalFolder(const platform::Services& services, const std::string& path)
{
    LocalPlace place = localPlace(services, path);
    // Anything at the name, a link included, refuses the new folder.
    if (place.standing != Standing::Nothing)
        throw Failure(FailureKind::AlreadyExists, "Cannot make the folder " + path + ": " +
                                                      std::string(basics::nameText(path)) +
                                                      " exists already");
    // place.path ends with the typed name, since nothing stood there to give a disk case.
    onTree(path, [&] { place.tree->makeDirectory(place.path); });
}

} // namespace window

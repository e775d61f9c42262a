/*
 * Carries out file requests on node trees: copy, move in, link or copy, rename, remove, make
 * directory and compare. Platform failures are turned into RequestFailure messages worded for the
 * user. Writes that replace a target go through a partial file beside it. makePartial records the
 * partial's name in PartialFiles before creating it, and the name is forgotten once the partial is
 * moved into place or removed. copyContents copies up to the source's length at opening, skipping
 * holes, reporting progress and checking for stops through m_hooks, and fails when the source
 * changed meanwhile. Free space is checked against the bytes plus m_freeSpaceReserve before any
 * copy writes.
 */
#include "engine/file_actions.h"

#include <algorithm>

#include "databank/text.h"
#include "engine/partial_files.h"
#include "engine/request_failure.h"
#include "platform/failure.h"
#include "protocol/request_states.h"
#include "protocol/return_databank.h"

namespace engine {

namespace {

bool sameFile(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// Whether a file written to since it was opened: its size or its modification time moved.
bool changedSince(const platform::FileStat& opened, const platform::FileStat& now)
{
    // Nanoseconds are compared too, so two writes within one second are still seen wherever the
    // file system records them.
    return now.length != opened.length || now.modifiedSeconds != opened.modifiedSeconds ||
           now.modifiedNanoseconds != opened.modifiedNanoseconds;
}

std::vector<std::string> parentOf(const NodeLocation& location)
{
    // Used to look up the directory a file lies in, and by rename to compare two files'
    // directories.
    return location.path.parent().components();
}

// Runs a step on location's tree, telling the user in the request's terms what the tree refuses.
template <typename Step> auto onTree(const NodeLocation& location, Step step)
{
    // Only the two kinds below are reworded; every other Failure is rethrown unchanged to the
    // caller.
    try {
        return step();
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::LeadsOutside)
            throw RequestFailure("the path " + describe(location) +
                                 " leads outside the node's drive through a symbolic link");
        if (failure.kind() == platform::FailureKind::NotRegularFile)
            throw RequestFailure(describe(location) + " is not a regular file");
        throw;
    }
}

RequestFailure targetExists(const NodeLocation& target)
{
    return RequestFailure(protocol::targetExistsText(describe(target)));
}

RequestFailure changedWhileCopied(const NodeLocation& source)
{
    return RequestFailure("the file " + describe(source) +
                          " changed while it was copied; nothing was changed");
}

constexpr std::uint64_t Megabyte = std::uint64_t{1} << 20;

// "10 bytes", "3 MB": sizes in messages, in whole megabytes (up or down as roundUp says) from one on.
std::string sizeText(std::uint64_t bytes, bool roundUp)
{
    if (bytes < Megabyte)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // 3145729 bytes shows as 3 MB rounded down and 4 MB rounded up. Below 1048576 bytes the exact
    // count is shown, with "1 byte" in the singular.
    return std::to_string(bytes / Megabyte + (roundUp && bytes % Megabyte != 0 ? 1 : 0)) + " MB";
}

} // namespace

void requireFreeSpace(platform::ConfinedTree& tree, const std::string& place, std::uint64_t bytes,
                      std::uint64_t reserve)
{
    const std::uint64_t free = tree.freeSpace();
    // free >= reserve is tested first so that free - reserve cannot wrap below zero. With 300 MB
    // free and a 256 MB reserve, up to 44 MB may be written.
    if (free >= reserve && free - reserve >= bytes)
        return;
    throw RequestFailure("not enough free space " + place + ": " + sizeText(bytes, true) + " needed and " +
                         sizeText(reserve, true) + " kept free, but " + sizeText(free, false) +
                         " free; nothing was changed");
}

std::string describe(const NodeLocation& location)
{
    return nodePathText(location.path) + " on " + location.node;
}

FileActions::FileActions(PartialFiles* partials, platform::Flush flush, std::uint64_t freeSpaceReserve)
    : m_partials(partials), m_flush(flush), m_freeSpaceReserve(freeSpaceReserve)
{
}

void FileActions::throwIfStopped() const
{
    // WorkStopped is thrown rather than RequestFailure, so a stop is not reported as a failed
    // request.
    if (m_hooks.stopRequested())
        throw WorkStopped();
}

platform::TreeEntry FileActions::requireFile(const NodeLocation& file)
{
    // A missing file and a directory get separate messages; any other entry type is returned.
    const auto entry = onTree(file, [&] { return file.tree->find(file.inTree()); });
    if (!entry)
        throw RequestFailure("the file " + describe(file) + " does not exist");
    if (entry->type == platform::EntryType::Directory)
        throw RequestFailure(describe(file) + " is a directory; only files are handled");
    return *entry;
}

std::optional<platform::TreeEntry> FileActions::requireTargetPlace(const NodeLocation& target)
{
    const auto entry = onTree(target, [&] { return target.tree->find(target.inTree()); });
    // The root and an existing directory are both refused, since a file name is needed. An
    // existing file is returned so the caller decides about replacing it.
    if (target.path.isRoot() || (entry && entry->type == platform::EntryType::Directory))
        throw RequestFailure("the target " + describe(target) + " is a directory, not a file name");
    const auto directory = onTree(target, [&] { return target.tree->find(parentOf(target)); });
    if (!directory || directory->type != platform::EntryType::Directory)
        throw RequestFailure("the directory of " + describe(target) + " does not exist");
    return entry;
}

std::unique_ptr<platform::TreeFile> FileActions::openToRead(const NodeLocation& file)
{
    try {
        // NotFound here means the file is gone although an earlier check may have found it, so the
        // user gets the same "does not exist" words.
        return onTree(file, [&] { return file.tree->openToRead(file.inTree()); });
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::NotFound)
            throw RequestFailure("the file " + describe(file) + " does not exist");
        throw;
    }
}

std::optional<basics::WindowsPath>
FileActions::makePartial(const NodeLocation& target,
                         const std::function<bool(const basics::WindowsPath&)>& make)
{
    // The name is recorded before make creates anything, so a crash between the two leaves a
    // recorded name with no file rather than an unrecorded file.
    for (int attempt = 0; attempt < PartialFiles::NameAttempts; ++attempt) {
        const basics::WindowsPath partial =
            target.path.parent() / PartialFiles::partialName(target.path.fileName(), attempt);
        if (m_partials)
            m_partials->note(target.node, partial, target.path);
        const auto forget = [&] {
            if (m_partials)
                m_partials->forget(target.node, partial);
        };
        try {
            // A false from make gives up at once without trying another name, and the caller gets
            // nullopt.
            if (make(partial))
                return partial;
            forget();
            return std::nullopt;
        } catch (const platform::Failure& failure) {
            forget();
            // AlreadyExists means the name is taken, so the loop tries the next one. Once
            // NameAttempts names are all taken, the request fails.
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        } catch (...) {
            forget();
            throw;
        }
    }
    throw RequestFailure("no free name for the partial file of " + describe(target));
}

std::pair<basics::WindowsPath, std::unique_ptr<platform::TreeFile>>
FileActions::createPartial(const NodeLocation& target, std::uint32_t permissions)
{
    std::unique_ptr<platform::TreeFile> file;
    // The maker always returns true or throws, so makePartial here returns a name or throws, and
    // the dereference below has a value.
    const auto partial = makePartial(target, [&](const basics::WindowsPath& name) {
        file = onTree(target, [&] { return target.tree->createNew(name.components(), permissions); });
        return true;
    });
    return {*partial, std::move(file)};
}

void FileActions::movePartialIntoPlace(const basics::WindowsPath& partial, const NodeLocation& to,
                                       Replace replace)
{
    try {
        // With Replace::Allowed the move overwrites an existing target. Otherwise a target made
        // after the checks gives AlreadyExists.
        onTree(to, [&] { to.tree->move(partial.components(), to.inTree(), replace == Replace::Allowed); });
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            throw targetExists(to); // made meanwhile: it stays as it is
        throw;
    }
}

void FileActions::copy(const NodeLocation& from, const NodeLocation& to, Replace replace,
                       std::optional<std::uint32_t> permissions)
{
    const platform::TreeEntry source = requireFile(from);
    const auto target = requireTargetPlace(to);
    if (target && replace == Replace::Never)
        throw targetExists(to);
    // Same device and inode means the target is the source itself, whether by the same path or
    // through another link.
    if (target && sameFile(target->stat, source.stat))
        throw RequestFailure("cannot copy " + describe(from) + " onto itself");

    const auto reader = openToRead(from);
    copyOpened(*reader, from, to, replace, permissions);
}

bool FileActions::moveIn(const NodeLocation& from, const NodeLocation& to, Replace replace,
                         std::uint32_t permissions)
{
    requireFile(from);
    const auto target = requireTargetPlace(to);
    if (target && replace == Replace::Never)
        throw targetExists(to);
    // Opened before it is moved, so the handle follows the file to its partial name and receives
    // the permissions and times set below.
    const auto file = openToRead(from);
    const auto partial = makePartial(to, [&](const basics::WindowsPath& name) {
        return onTree(to, [&] {
            // The flush is left to finish below, which uses m_flush.
            return to.tree->moveInFrom(*from.tree, from.inTree(), name.components(), platform::Flush::Skip);
        });
    });
    if (!partial)
        return false;
    const auto forgetPartial = [&] {
        if (m_partials)
            m_partials->forget(to.node, *partial);
    };
    try {
        file->setPermissions(permissions);
        const platform::FileStat& opened = file->openedStat();
        // The partial keeps the modification time the file had when it was opened.
        file->finish(opened.modifiedSeconds, opened.modifiedNanoseconds, m_flush);
        movePartialIntoPlace(*partial, to, replace);
    } catch (...) {
        try {
            // Resolved beneath the tree: a directory swapped for a link since leaves it where it is.
            if (onTree(to, [&] { return to.tree->removeIfRegular(partial->components()); }))
                forgetPartial();
        } catch (const std::runtime_error&) {
            // Kept in the record: the next start removes it.
        }
        throw;
    }
    forgetPartial();
    return true;
}

Staged FileActions::linkOrCopy(const NodeLocation& from, const NodeLocation& to,
                               std::optional<std::uint32_t> permissions)
{
    requireFile(from);
    const auto reader = openToRead(from);
    const platform::FileStat& opened = reader->openedStat();
    // A link to the opened file is tried first. Once it is made, the name is checked to be that
    // same file and unchanged since opening.
    if (onTree(to, [&] { return to.tree->linkOpened(to.inTree(), *reader); })) {
        // Written to between its opening and the link: the link is taken back, and the copy below
        // finds the change and fails in words.
        const auto linked = onTree(to, [&] { return to.tree->find(to.inTree()); });
        if (linked && sameFile(linked->stat, opened) && !changedSince(opened, linked->stat))
            return Staged::Linked;
        // After the link is taken back, control falls through to copyOpened.
        onTree(to, [&] { to.tree->remove(to.inTree()); });
    } else if (cloneOpened(*reader, from, to, permissions.value_or(opened.permissions))) {
        return Staged::Cloned;
    }
    // Reached after a link was taken back or when the clone returned false.
    copyOpened(*reader, from, to, Replace::Never, permissions);
    return Staged::Copied;
}

bool FileActions::cloneOpened(platform::TreeFile& reader, const NodeLocation& from, const NodeLocation& to,
                              std::uint32_t permissions)
{
    const platform::FileStat opened = reader.openedStat();
    // The clone is created at the target name itself, not through a partial.
    const auto clone = onTree(to, [&] { return to.tree->createNew(to.inTree(), permissions); });
    bool cloned = false;
    try {
        cloned = clone->cloneFrom(reader);
        if (cloned) {
            clone->finish(opened.modifiedSeconds, opened.modifiedNanoseconds, m_flush);
            // The clone holds what the file held when it was made: that must be the file as opened.
            if (clone->currentStat().length != opened.length || changedSince(opened, reader.currentStat()))
                throw changedWhileCopied(from);
        }
    } catch (...) {
        try {
            clone->discard();
        } catch (const platform::Failure&) {
            // Left in the engine's staging, which is emptied at every start.
        }
        throw;
    }
    // An unsuccessful clone is discarded without an exception, and the caller copies instead.
    if (!cloned)
        clone->discard();
    return cloned;
}

void FileActions::copyOpened(platform::TreeFile& reader, const NodeLocation& from, const NodeLocation& to,
                             Replace replace, std::optional<std::uint32_t> permissions)
{
    const platform::FileStat opened = reader.openedStat();
    // Checked before the partial is created, so a shortfall leaves nothing behind.
    requireFreeSpace(*to.tree, "for " + describe(to), bytesToWrite(reader), m_freeSpaceReserve);
    auto created = createPartial(to, permissions.value_or(opened.permissions));
    const basics::WindowsPath partial = std::move(created.first);
    const std::unique_ptr<platform::TreeFile> writer = std::move(created.second);
    const auto forgetPartial = [&] {
        if (m_partials)
            m_partials->forget(to.node, partial);
    };
    try {
        copyContents(reader, *writer, from, m_flush);
        movePartialIntoPlace(partial, to, replace);
    } catch (...) {
        try {
            // By its name in the directory it was made in, even when that directory was swapped
            // for a link since.
            writer->discard();
            forgetPartial();
        } catch (const platform::Failure& failure) {
            // Kept in the record when it could not go: the next start removes it.
            if (failure.kind() == platform::FailureKind::NotFound)
                forgetPartial();
        }
        throw;
    }
    forgetPartial();
}

void FileActions::writeNew(const NodeLocation& from, const NodeLocation& to, platform::Flush flush)
{
    // The open refuses what is no regular file, in the same words.
    const auto reader = openToRead(from);
    requireFreeSpace(*to.tree, "for " + describe(to), bytesToWrite(*reader), m_freeSpaceReserve);
    // Created at the target name directly, without a partial, and with the source's permissions.
    const auto writer = onTree(to, [&] { return to.tree->createNew(to.inTree(), reader->openedStat().permissions); });
    try {
        copyContents(*reader, *writer, from, flush);
    } catch (...) {
        try {
            writer->discard();
        } catch (const platform::Failure&) {
            // The staging folder it is in goes as a whole.
        }
        throw;
    }
}

std::uint64_t FileActions::bytesToWrite(platform::TreeFile& reader)
{
    const std::uint64_t length = reader.openedStat().length;
    // From one block on, the count comes from reader.dataLength with the same block size the copy
    // loop uses when skipping holes.
    return length < BlockSize ? length : reader.dataLength(BlockSize);
}

void FileActions::copyContents(platform::TreeFile& reader, platform::TreeFile& writer, const NodeLocation& from,
                               platform::Flush flush)
{
    const platform::FileStat opened = reader.openedStat();
    // One block for every file a job copies: filling a fresh one for each small file cost more than
    // copying it.
    if (m_block.size() != BlockSize)
        m_block.assign(BlockSize, '\0');
    std::string& block = m_block;
    // A file shorter than a block holds no hole a copy would skip.
    const bool mayHoldHoles = opened.length >= BlockSize;
    TransferProgress progress;
    progress.bytesTotal = opened.length;
    m_hooks.progress(progress);
    // Up to the length the source had when opened and no further: what a growing source adds is
    // never written, and the check below fails the copy.
    while (progress.bytesDone < opened.length) {
        throwIfStopped();
        // A nonzero result is written as a hole in the target and counted as done without reading.
        const std::uint64_t hole = mayHoldHoles ? reader.skipHole(BlockSize) : 0;
        if (hole != 0) {
            writer.leaveHole(hole);
            progress.bytesDone += hole;
        } else {
            // Asks for at most what remains of the opened length: for a 10-byte file only 10 bytes
            // are requested.
            const std::size_t count =
                reader.read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                              block.size(), opened.length - progress.bytesDone)));
            // A source that shrank ends the reading early. bytesDone then falls short and the
            // check below fails the copy.
            if (count == 0)
                break;
            writer.write(std::string_view(block.data(), count));
            progress.bytesDone += count;
        }
        m_hooks.progress(progress);
    }
    throwIfStopped(); // once more before the flush, which takes a while for a large file
    writer.finish(opened.modifiedSeconds, opened.modifiedNanoseconds, flush);
    // Looked at as late as can be, just before the copy takes the target's place: what was read
    // must be the whole of the file as it was opened.
    if (progress.bytesDone != opened.length || changedSince(opened, reader.currentStat()))
        throw changedWhileCopied(from);
}

void FileActions::rename(const NodeLocation& from, const NodeLocation& to, Replace replace)
{
    const platform::TreeEntry source = requireFile(from);
    const auto target = requireTargetPlace(to);
    // One tree serves both ends, so moves across nodes or drives are refused.
    if (from.node != to.node || from.path.drive() != to.path.drive())
        throw RequestFailure("cannot rename " + describe(from) + " to " + describe(to) +
                             ": a file is renamed only within its drive");
    // One tree for both ends, so both are resolved beneath the same directory.
    platform::ConfinedTree& tree = *from.tree;
    // True when the target found is the source itself, in the same directory, with names equal
    // apart from letter case, as "a.txt" to "A.TXT".
    const bool letterCaseOnly = target && sameFile(target->stat, source.stat) &&
                                parentOf(from) == parentOf(to) &&
                                databank::equalsIgnoringCase(from.path.fileName(), to.path.fileName());
    try {
        if (letterCaseOnly) {
            // The file is moved to the name as the user requested it. When from's name already
            // matches it exactly, nothing happens.
            if (from.path.fileName() != to.requested.fileName())
                onTree(to, [&] {
                    tree.move(from.inTree(), (to.path.parent() / to.requested.fileName()).components(),
                              false);
                });
            return;
        }
        if (target && replace == Replace::Never)
            throw targetExists(to);
        onTree(to, [&] { tree.move(from.inTree(), to.inTree(), replace == Replace::Allowed); });
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            throw targetExists(to);
        throw;
    }
}

void FileActions::remove(const NodeLocation& location)
{
    const auto entry = onTree(location, [&] { return location.tree->find(location.inTree()); });
    if (!entry)
        throw RequestFailure("the file " + describe(location) + " does not exist");
    if (entry->type != platform::EntryType::Directory) {
        // Anything other than a directory is removed directly.
        onTree(location, [&] { location.tree->remove(location.inTree()); });
        return;
    }
    if (location.path.isRoot())
        throw RequestFailure(describe(location) + " is the drive's own folder, which is never deleted");
    // removeTree receives the stop check; a false result means it stopped part way, which is
    // raised as WorkStopped.
    if (!onTree(location,
                [&] { return location.tree->removeTree(location.inTree(), m_hooks.stopRequested); }))
        throw WorkStopped();
}

void FileActions::makeDirectory(const NodeLocation& directory)
{
    const auto exists = [&] { return RequestFailure(describe(directory) + " exists already"); };
    // The root always exists, so it gets the same "exists already" message.
    if (directory.path.isRoot())
        throw exists();
    const auto parent = onTree(directory, [&] { return directory.tree->find(parentOf(directory)); });
    if (!parent || parent->type != platform::EntryType::Directory)
        throw RequestFailure("the folder holding " + describe(directory) + " does not exist");
    try {
        onTree(directory, [&] { directory.tree->makeDirectory(directory.inTree()); });
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            throw exists();
        throw;
    }
}

std::string FileActions::compare(const NodeLocation& a, const NodeLocation& b)
{
    requireFile(a);
    requireFile(b);
    const auto readerA = openToRead(a);
    const auto readerB = openToRead(b);
    const platform::FileStat& first = readerA->openedStat();
    const platform::FileStat& second = readerB->openedStat();
    const bool sameSize = first.length == second.length;
    bool sameBytes = sameSize;
    if (sameSize) {
        // Contents are compared only when the sizes match, reading both files block by block in
        // step.
        std::string blockA(BlockSize, '\0');
        std::string blockB(BlockSize, '\0');
        for (;;) {
            throwIfStopped();
            const std::size_t gotA = readerA->read(blockA.data(), BlockSize);
            const std::size_t gotB = readerB->read(blockB.data(), BlockSize);
            // Unequal counts mean a difference. Equal counts compare just the bytes read, not the
            // rest of each buffer.
            if (gotA != gotB || blockA.compare(0, gotA, blockB, 0, gotB) != 0) {
                sameBytes = false;
                break;
            }
            // Both reads returned 0 with no difference, so both files ended together.
            if (gotA == 0)
                break;
        }
    }
    // Sizes and times reported come from the stats taken at opening.
    return comparisonText(describe(a), describe(b), {first.length, first.modifiedSeconds},
                          {second.length, second.modifiedSeconds},
                          sameBytes ? "contents the same." : "contents different.");
}

std::string comparisonText(const std::string& a, const std::string& b, const ComparedFile& first,
                           const ComparedFile& second, const std::string& contents)
{
    // Times are whole seconds, so changes within the same second count as "the same".
    const auto ordering = [](std::int64_t x, std::int64_t y) -> std::string {
        if (x == y)
            return "the same";
        return x > y ? "the first is newer" : "the first is older";
    };
    return "Compared " + a + " with " + b + ": sizes " + std::to_string(first.size) + " and " +
           std::to_string(second.size) + " bytes (" + (first.size == second.size ? "the same" : "different") +
           "); modified " + protocol::dateTimeStamp(first.modifiedSeconds) + " and " +
           protocol::dateTimeStamp(second.modifiedSeconds) + " (" +
           ordering(first.modifiedSeconds, second.modifiedSeconds) + "); " + contents;
}

} // namespace engine

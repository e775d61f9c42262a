#include "engine/remote_actions.h"

#include <algorithm>

#include "basics/slash_path.h"
#include "basics/utf8_text.h"
#include "databank/text.h"
#include "engine/partial_files.h"
#include "engine/transfer_watch.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "protocol/request_states.h"

namespace engine {

namespace {

// Staged files are named in the messages of the steps that read or write them.
constexpr const char* StagingName = "the engine's staging directory";

std::string machineText(const RemoteMachine& machine)
{
    return machine.user + "@" + machine.host + ":" + std::to_string(machine.port);
}

// Runs a call of the link, telling the user in words what it refuses.
template <typename Call> auto onMachine(const RemoteMachine& machine, Call call)
{
    try {
        return call();
    } catch (const RemoteFailure& failure) {
        throw inWords(machine, failure);
    }
}

std::string nodeText(const RemoteMachine& machine)
{
    return "node " + machine.node + " (" + machineText(machine) + ")";
}

// The size of a regular file of a tree, if one stands there.
std::optional<std::uint64_t> regularFileSize(const NodeLocation& location)
{
    const auto entry = location.tree->find(location.inTree());
    if (!entry || entry->type != platform::EntryType::RegularFile)
        return std::nullopt;
    return entry->stat.length;
}

RequestFailure targetExists(const RemoteLocation& target)
{
    return RequestFailure(protocol::targetExistsText(describe(target)));
}

// The link passes UTF-8 names only (RemoteLink): any other would reach another file or none.
void requirePassable(const RemoteLocation& location)
{
    if (!basics::isUtf8(location.remotePath.text()))
        throw RequestFailure("the name of " + describe(location) + " cannot be passed to node " +
                             location.node + " exactly: it is not UTF-8; nothing was changed");
}

// A file in staging for one transfer, removed however the transfer ends.
class StagedFile
{
  public:
    explicit StagedFile(StagingArea& staging) : m_staging(staging), m_location(staging.newFile()) {}
    ~StagedFile() { m_staging.discard(m_location); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const NodeLocation& location() const { return m_location; }
    std::string hostPath() const { return m_staging.hostPathOf(m_location); }

  private:
    StagingArea& m_staging;
    NodeLocation m_location;
};

// The file a download fetches into staging, looked at while the transport writes it: its size, and its
// bytes sent on their way to disk as they come, so that the flush once it is in its node has little
// left to write (the transport itself never flushes).
class FetchedFile
{
  public:
    explicit FetchedFile(const NodeLocation& staged) : m_staged(staged) {}

    std::optional<std::uint64_t> writtenSize()
    {
        const auto entry = m_staged.tree->find(m_staged.inTree());
        if (!entry || entry->type != platform::EntryType::RegularFile)
            return std::nullopt;
        try {
            // Opened again should the transport have made the file anew.
            if (!m_file || m_file->openedStat().inode != entry->stat.inode ||
                m_file->openedStat().device != entry->stat.device)
                m_file = m_staged.tree->openToRead(m_staged.inTree());
            m_file->startFlush();
        } catch (const platform::Failure&) {
            // Gone between the look and the open: the next look tells.
        }
        return entry->stat.length;
    }

  private:
    const NodeLocation& m_staged;
    std::unique_ptr<platform::TreeFile> m_file;
};

// An upload's progress as one figure over the whole transfer that never goes back. A copy into
// staging moves as many bytes as the send after it: its bytes count first, against twice the file's
// length, and the send's after them. A file staged as a link or a clone costs no copy: the send is
// then the whole transfer. The send's bytes count no further than the file's length, and a figure
// the transport counts again after a retry (or tells without a total at first) does not go back.
class UploadProgress
{
  public:
    explicit UploadProgress(const WorkHooks& outer) : m_outer(outer)
    {
        m_staging.stopRequested = outer.stopRequested;
        m_staging.progress = [this](const TransferProgress& copied) {
            tell({copied.bytesDone, 2 * copied.bytesTotal, copied.bytesPerSecond});
        };
        m_sending.stopRequested = outer.stopRequested;
    }
    UploadProgress(const UploadProgress&) = delete;
    UploadProgress& operator=(const UploadProgress&) = delete;

    // The hooks of the staging, which report only while it copies.
    const WorkHooks& staging() const { return m_staging; }
    // The hooks of the send of size bytes, staged as staged says.
    const WorkHooks& sending(Staged staged, std::uint64_t size)
    {
        const std::uint64_t before = staged == Staged::Copied ? size : 0;
        m_sending.progress = [this, before, size](const TransferProgress& sent) {
            tell({before + std::min(sent.bytesDone, size), before + size, sent.bytesPerSecond});
        };
        return m_sending;
    }

  private:
    void tell(TransferProgress progress)
    {
        m_done = std::max(m_done, progress.bytesDone);
        progress.bytesDone = m_done;
        m_outer.progress(progress);
    }

    const WorkHooks& m_outer;
    WorkHooks m_staging;
    WorkHooks m_sending;
    std::uint64_t m_done = 0;
};

} // namespace

std::string describe(const RemoteLocation& location)
{
    return nodePathText(location.path) + " on " + location.node;
}

std::string describe(const AnyLocation& location)
{
    return std::visit([](const auto& at) { return describe(at); }, location);
}

RequestFailure inWords(const RemoteMachine& machine, const RemoteFailure& failure)
{
    const std::string node = nodeText(machine);
    switch (failure.kind()) {
    case RemoteFailure::Kind::Unreachable:
        return RequestFailure("cannot connect to " + node);
    case RemoteFailure::Kind::AuthenticationRefused:
        return RequestFailure(node + " refused the key " +
                              (machine.keyFile.empty() ? "offered by the SSH agent (or the agent holds none)"
                                                       : machine.keyFile));
    case RemoteFailure::Kind::KeyFileUnusable:
        return RequestFailure("the key file " + machine.keyFile + " of " + node +
                              " is missing or unreadable");
    case RemoteFailure::Kind::NoKeyOffered:
        return RequestFailure("no key offered to " + node + ": no Key File in its node file, no SSH agent");
    case RemoteFailure::Kind::HostKeyMismatch:
        return RequestFailure("the key of the machine of " + node + " does not match the known-hosts file " +
                              machine.knownHostsFile +
                              "; nothing was sent (the machine may have been replaced, or another may "
                              "stand in its place)");
    case RemoteFailure::Kind::NotFound:
    case RemoteFailure::Kind::ListingTooLarge:
    case RemoteFailure::Kind::Other:
        break;
    }
    // The link's own words may name the node already.
    const std::string what = failure.what();
    return RequestFailure(what.find(machine.node) != std::string::npos ? what : node + ": " + what);
}

StagingArea::StagingArea(const platform::Services& services, const std::string& directory)
    : m_hostDirectory(services.drives.toHost(directory))
{
    services.files.createPrivateDirectory(directory);
    m_tree = services.files.openTree(m_hostDirectory, "C:", platform::LinksOnTheWay::Followed,
                                     platform::TreeResolution::Best);
    for (const platform::TreeEntry& entry : m_tree->list({})) {
        if (entry.type == platform::EntryType::Directory)
            m_tree->removeTree({entry.name}, [] { return false; });
        else
            m_tree->removeIfRegular({entry.name});
    }
}

NodeLocation StagingArea::newFile()
{
    const basics::WindowsPath path =
        basics::WindowsPath::driveRoot('C') / ("transfer-" + std::to_string(++m_next));
    return {StagingName, path, path, m_tree};
}

std::string StagingArea::hostPathOf(const NodeLocation& staged) const
{
    return (basics::HostPath(m_hostDirectory) / staged.path.fileName()).text();
}

NodeLocation StagingArea::newFolder()
{
    const NodeLocation folder = newFile();
    m_tree->makeDirectory(folder.inTree());
    return folder;
}

void StagingArea::discard(const NodeLocation& staged)
{
    try {
        const auto entry = m_tree->find(staged.inTree());
        if (entry && entry->type == platform::EntryType::Directory)
            m_tree->removeTree(staged.inTree(), [] { return false; });
        else
            m_tree->removeIfRegular(staged.inTree());
    } catch (const platform::Failure&) {
        // Emptied at the next start.
    }
}

RemoteActions::RemoteActions(RemoteLink& link, StagingArea& staging, FileActions& nodeCopies,
                             PartialFiles* partials, platform::Clock& clock,
                             std::chrono::seconds noProgressLimit)
    : m_link(link), m_staging(staging), m_nodeCopies(nodeCopies), m_partials(partials), m_clock(clock),
      m_noProgressLimit(noProgressLimit)
{
}

void RemoteActions::setHooks(const WorkHooks& hooks)
{
    m_hooks = hooks;
}

ListedDirectory RemoteActions::list(const RemoteLocation& directory, const ListingBounds& bounds)
{
    requirePassable(directory);
    try {
        return arrangeListing(m_link.list(directory.machine, directory.remotePath.text()),
                              describe(directory), bounds);
    } catch (const RemoteFailure& failure) {
        if (failure.kind() == RemoteFailure::Kind::NotFound)
            throw RequestFailure("the directory " + describe(directory) + " does not exist");
        if (failure.kind() == RemoteFailure::Kind::ListingTooLarge)
            throw RequestFailure("the directory " + describe(directory) +
                                 " holds more than a listing takes: " + failure.what());
        throw inWords(directory.machine, failure);
    }
}

ListingEntry RemoteActions::requireFile(const RemoteLocation& file)
{
    requirePassable(file);
    const auto entry =
        onMachine(file.machine, [&] { return m_link.stat(file.machine, file.remotePath.text()); });
    if (!entry)
        throw RequestFailure("the file " + describe(file) + " does not exist");
    if (entry->isDirectory)
        throw RequestFailure(describe(file) + " is a directory; only files are handled");
    return *entry;
}

void RemoteActions::requireTargetPlace(const RemoteLocation& target, Replace replace)
{
    requirePassable(target);
    if (target.path.isRoot())
        throw RequestFailure("the target " + describe(target) + " is a directory, not a file name");
    const auto entry =
        onMachine(target.machine, [&] { return m_link.stat(target.machine, target.remotePath.text()); });
    if (entry && entry->isDirectory)
        throw RequestFailure("the target " + describe(target) + " is a directory, not a file name");
    if (entry && replace == Replace::Never)
        throw targetExists(target);
    const auto directory = onMachine(
        target.machine, [&] { return m_link.stat(target.machine, target.remotePath.parent().text()); });
    if (!directory || !directory->isDirectory)
        throw RequestFailure("the directory of " + describe(target) + " does not exist");
}

void RemoteActions::watchedCopy(const TransferEnd& from, const TransferEnd& to, const RemoteMachine& stalled,
                                const std::string& source, std::uint64_t sourceSize, const WorkHooks& hooks,
                                std::function<std::optional<std::uint64_t>()> writtenSize)
{
    TransferWatch watch(hooks, m_clock, m_noProgressLimit, sourceSize, std::move(writtenSize));
    const auto grown = [&] {
        return RequestFailure("the file " + source + " grew past the " + std::to_string(sourceSize) +
                              " bytes it had when the transfer began; the transfer was stopped and "
                              "nothing was changed");
    };
    try {
        m_link.copy(from, to, watch.hooks());
    } catch (const WorkStopped&) {
        switch (watch.breach()) {
        case TransferWatch::Breach::None:
            throw;
        case TransferWatch::Breach::NoProgress:
            throw RequestFailure(nodeText(stalled) + " moved no byte of " + source + " for " +
                                 std::to_string(m_noProgressLimit.count()) +
                                 " seconds; the transfer was stopped and nothing was changed");
        case TransferWatch::Breach::Grown:
            throw grown();
        }
    }
    if (watch.grownPastSource())
        throw grown();
}

void RemoteActions::copyFilesWatched(const TransferEnd& from, const TransferEnd& to,
                                     const std::vector<std::string>& files, std::uint64_t bytes,
                                     const std::string& what, const WorkHooks& hooks)
{
    const RemoteMachine& machine = from.machine ? *from.machine : *to.machine;
    TransferWatch watch(hooks, m_clock, m_noProgressLimit, bytes);
    try {
        onMachine(machine, [&] { m_link.copyFiles(from, to, files, watch.hooks()); });
    } catch (const WorkStopped&) {
        switch (watch.breach()) {
        case TransferWatch::Breach::None:
            throw;
        case TransferWatch::Breach::NoProgress:
            throw RequestFailure(nodeText(machine) + " moved no byte of " + what + " for " +
                                 std::to_string(m_noProgressLimit.count()) +
                                 " seconds; the transfer was stopped and nothing was replaced");
        case TransferWatch::Breach::Grown:
            throw RequestFailure(what + " grew past the " + std::to_string(bytes) +
                                 " bytes they had when listed; the transfer was stopped and nothing was replaced");
        }
    }
}

void RemoteActions::sendToPlace(const TransferEnd& from, const std::string& source, std::uint64_t sourceSize,
                                const RemoteLocation& to, Replace replace, const WorkHooks& hooks)
{
    const RemoteMachine& machine = to.machine;
    // A hidden name nothing stands at: one left by another engine or a crash is not written over.
    std::string partialName;
    for (int attempt = 0; attempt < PartialFiles::NameAttempts && partialName.empty(); ++attempt) {
        const std::string name = PartialFiles::partialName(to.path.fileName(), attempt);
        if (!onMachine(machine, [&] { return m_link.stat(machine, (to.remotePath.parent() / name).text()); }))
            partialName = name;
    }
    if (partialName.empty())
        throw RequestFailure("no free name for the partial file of " + describe(to));
    const basics::WindowsPath partial = to.path.parent() / partialName;
    const std::string remotePartial = (to.remotePath.parent() / partialName).text();
    if (m_partials)
        m_partials->note(to.node, partial, to.path);
    const auto forgetPartial = [&] {
        if (m_partials)
            m_partials->forget(to.node, partial);
    };
    try {
        try {
            watchedCopy(from, {&machine, remotePartial}, from.machine ? *from.machine : machine, source,
                        sourceSize, hooks);
        } catch (const RemoteFailure& failure) {
            if (failure.kind() == RemoteFailure::Kind::NotFound && from.machine)
                throw RequestFailure("the file " + from.path + " on node " + from.machine->node +
                                     " does not exist");
            throw inWords(machine, failure);
        }
        // Checked, then moved: SFTP has no rename that refuses an existing target on every server,
        // so a file made at the target between the two is replaced.
        const auto standing = onMachine(machine, [&] { return m_link.stat(machine, to.remotePath.text()); });
        if (standing && standing->isDirectory)
            throw RequestFailure("the target " + describe(to) + " is a directory, not a file name");
        if (standing && replace == Replace::Never)
            throw targetExists(to); // made meanwhile: it stays as it is
        onMachine(machine, [&] { m_link.move(machine, remotePartial, to.remotePath.text()); });
    } catch (...) {
        try {
            m_link.remove(machine, remotePartial);
            forgetPartial();
        } catch (const RemoteFailure& failure) {
            // Kept in the record when it could not go: the next start removes it.
            if (failure.kind() == RemoteFailure::Kind::NotFound)
                forgetPartial();
        }
        throw;
    }
    forgetPartial();
}

void RemoteActions::upload(const NodeLocation& from, const RemoteLocation& to, Replace replace)
{
    requireTargetPlace(to, replace);
    const StagedFile staged(m_staging);
    UploadProgress progress(m_hooks);
    // No partials record and no flush: the staging is emptied at every start.
    FileActions stagingCopies(nullptr, platform::Flush::Skip, m_nodeCopies.freeSpaceReserve());
    stagingCopies.setHooks(progress.staging());
    // A copy or a clone made in staging is private whatever the source's bits: staging is no place to
    // share from (a link shares the node file's own bits, in the private staging directory).
    const Staged how = stagingCopies.linkOrCopy(from, staged.location(), platform::PrivateFilePermissions);
    const std::optional<std::uint64_t> size = regularFileSize(staged.location());
    if (!size)
        throw RequestFailure("the file staged for " + describe(from) + " is gone from " + StagingName);
    sendToPlace({nullptr, staged.hostPath()}, describe(from), *size, to, replace,
                progress.sending(how, *size));
}

void RemoteActions::download(const RemoteLocation& from, const NodeLocation& to, Replace replace)
{
    const ListingEntry source = requireFile(from);
    // Refused before the transfer rather than after it; the copy into the node checks again.
    const auto standing = to.tree->find(to.inTree());
    if (standing && standing->type == platform::EntryType::Directory)
        throw RequestFailure("the target " + describe(to) + " is a directory, not a file name");
    if (standing && replace == Replace::Never)
        throw RequestFailure("the target " + describe(to) + " exists; nothing was changed");
    const StagedFile staged(m_staging);
    const std::uint64_t reserve = m_nodeCopies.freeSpaceReserve();
    requireFreeSpace(*staged.location().tree, std::string("in ") + StagingName + " for " + describe(from),
                     source.size, reserve);
    requireFreeSpace(*to.tree, "for " + describe(to), source.size, reserve);
    FetchedFile fetched(staged.location());
    try {
        watchedCopy({&from.machine, from.remotePath.text()}, {nullptr, staged.hostPath()}, from.machine,
                    describe(from), source.size, m_hooks, [&] { return fetched.writtenSize(); });
    } catch (const RemoteFailure& failure) {
        if (failure.kind() == RemoteFailure::Kind::NotFound)
            throw RequestFailure("the file " + describe(from) + " does not exist");
        throw inWords(from.machine, failure);
    }
    // The source's bits where the listing tells them; else those of any new file, not the staged
    // file's (the link made that one as it would). Moved on where staging and the node share a file
    // system, so that its bytes are written once; copied where they do not.
    const std::uint32_t permissions = source.permissions.value_or(platform::NewFilePermissions);
    if (!m_nodeCopies.moveIn(staged.location(), to, replace, permissions))
        m_nodeCopies.copy(staged.location(), to, replace, permissions);
}

void RemoteActions::copy(const RemoteLocation& from, const RemoteLocation& to, Replace replace)
{
    const ListingEntry source = requireFile(from);
    if (databank::equalsIgnoringCase(from.node, to.node) && from.remotePath == to.remotePath)
        throw RequestFailure("cannot copy " + describe(from) + " onto itself");
    requireTargetPlace(to, replace);
    sendToPlace({&from.machine, from.remotePath.text()}, describe(from), source.size, to, replace, m_hooks);
}

void RemoteActions::rename(const RemoteLocation& from, const RemoteLocation& to, Replace replace)
{
    requireFile(from);
    if (!databank::equalsIgnoringCase(from.node, to.node) || from.path.drive() != to.path.drive())
        throw RequestFailure("cannot rename " + describe(from) + " to " + describe(to) +
                             ": a file is renamed only within its drive");
    if (from.remotePath == to.remotePath)
        return;
    requireTargetPlace(to, replace);
    onMachine(from.machine, [&] { m_link.move(from.machine, from.remotePath.text(), to.remotePath.text()); });
}

void RemoteActions::remove(const RemoteLocation& location)
{
    requirePassable(location);
    const auto entry = onMachine(location.machine,
                                 [&] { return m_link.stat(location.machine, location.remotePath.text()); });
    if (!entry)
        throw RequestFailure("the file " + describe(location) + " does not exist");
    if (!entry->isDirectory) {
        onMachine(location.machine, [&] { m_link.remove(location.machine, location.remotePath.text()); });
        return;
    }
    if (location.path.isRoot())
        throw RequestFailure(describe(location) + " is the drive's own folder, which is never deleted");
    bool ownFolder = false;
    try {
        ownFolder = m_link.removeTree(location.machine, location.remotePath.text());
    } catch (const RemoteFailure& failure) {
        throw RequestFailure(
            "the folder " + describe(location) +
            " could not be deleted whole (symbolic links in it are never followed, and stay): " +
            inWords(location.machine, failure).what());
    }
    if (!ownFolder)
        throw RequestFailure(describe(location) +
                             " is no folder of its own (a symbolic link, say); nothing was changed");
}

void RemoteActions::makeDirectory(const RemoteLocation& directory)
{
    requirePassable(directory);
    if (directory.path.isRoot())
        throw RequestFailure(describe(directory) + " exists already");
    const RemoteMachine& machine = directory.machine;
    // The machine would make the folders missing above it, and take one standing there as made.
    const auto parent =
        onMachine(machine, [&] { return m_link.stat(machine, directory.remotePath.parent().text()); });
    if (!parent || !parent->isDirectory)
        throw RequestFailure("the folder holding " + describe(directory) + " does not exist");
    if (onMachine(machine, [&] { return m_link.stat(machine, directory.remotePath.text()); }))
        throw RequestFailure(describe(directory) + " exists already");
    onMachine(machine, [&] { m_link.makeDirectory(machine, directory.remotePath.text()); });
}

std::string RemoteActions::compare(const AnyLocation& a, const AnyLocation& b)
{
    const auto factsOf = [&](const AnyLocation& location) {
        if (const auto* remote = std::get_if<RemoteLocation>(&location)) {
            const ListingEntry entry = requireFile(*remote);
            return ComparedFile{entry.size, entry.modifiedSeconds};
        }
        const NodeLocation& local = std::get<NodeLocation>(location);
        const auto entry = local.tree->find(local.inTree());
        if (!entry)
            throw RequestFailure("the file " + describe(local) + " does not exist");
        if (entry->type != platform::EntryType::RegularFile)
            throw RequestFailure(describe(local) + " is not a regular file");
        return ComparedFile{entry->stat.length, entry->stat.modifiedSeconds};
    };
    const ComparedFile first = factsOf(a);
    const ComparedFile second = factsOf(b);
    return comparisonText(describe(a), describe(b), first, second, "contents not compared on a remote node.");
}

} // namespace engine

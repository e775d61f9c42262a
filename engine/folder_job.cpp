/*
 * Copies or moves one or more sources (files or folders, local or on a remote machine) into a
 * target folder, and answers with a summary and, when needed, a message box. A Runner carries one
 * request through its steps. findTops works out the target folder and each source's target name,
 * and renamedWithinDrive tries a plain rename for a move within one drive. The sources and target
 * are then walked into a TransferPlan; a plan refused whole answers with its conflicts. Otherwise
 * a remote source is first fetched into this host's staging, intoLocal or intoRemote writes the
 * targets, and Tally carries progress and failures. Finally outcome looks at the target again to
 * count what stands whole, and a move deletes the sources found whole there.
 */
#include "engine/folder_job.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "basics/name_match.h"
#include "basics/slash_path.h"
#include "engine/partial_files.h"
#include "engine/request_failure.h"
#include "engine/transfer_plan.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"

namespace engine {

namespace {

// The first component of an item's path: the top it belongs to.
std::string topOf(const std::string& path)
{
    // With no slash, find gives npos and substr keeps the whole string: "a/b/c" gives "a", and "a"
    // gives "a".
    return path.substr(0, path.find('/'));
}

// The rest below the top, or empty for the top itself.
std::string restOf(const std::string& path)
{
    const std::size_t slash = path.find('/');
    // "a/b/c" gives "b/c"; "a" gives the empty string.
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Appends each component of a slash-separated relative path; an empty relative path leaves path as
// it is.
basics::WindowsPath below(basics::WindowsPath path, const std::string& relative)
{
    if (relative.empty())
        return path;
    for (const std::string& component : treePathComponents(relative))
        path = path / component;
    return path;
}

NodeLocation below(const NodeLocation& at, const std::string& relative)
{
    NodeLocation location = at;
    location.path = below(at.path, relative);
    // requested follows the new path, so the location names what it now points at.
    location.requested = location.path;
    return location;
}

// The remote counterpart of below, giving the text of the extended remote path.
std::string remoteBelow(const basics::RemotePath& at, const std::string& relative)
{
    basics::RemotePath path = at;
    if (!relative.empty()) {
        for (const std::string& component : treePathComponents(relative))
            path = path / component;
    }
    return path.text();
}

std::string nameOf(const AnyLocation& location)
{
    // findTops treats an empty name from this as a drive's own folder.
    return std::visit([](const auto& at) { return at.path.fileName(); }, location);
}

// Times of files that went through a transport that keeps whole seconds match within one.
bool sameTime(std::int64_t a, std::int64_t b)
{
    // For example, 100 and 101 match but 100 and 102 do not. wholeAtTarget uses this tolerance,
    // while deleteMoved compares a source's time exactly.
    return std::llabs(a - b) <= 1;
}

// One source of a job: where it is, its name there and the name it takes at the target.
struct Top
{
    // Among several sources targetName equals sourceName; with one source it is the target's own
    // name, so a copy can be renamed on the way.
    AnyLocation source;
    std::string sourceName;
    std::string targetName;
};

// Items of a top's walk, under the top's name.
void addPrefixed(std::vector<TreeItem>& into, std::vector<TreeItem> items, const std::string& top)
{
    // Puts the top's name in front of every walked path, so the first component of each item names
    // its top, as topOf and restOf expect.
    for (TreeItem& item : items) {
        item.path = joinedTreePath(top, item.path);
        into.push_back(std::move(item));
    }
}

TreeItem itemOf(const std::string& path, const platform::TreeEntry& entry)
{
    // A folder gets size 0 whatever length its entry reports, so local and remote items carry
    // sizes the same way.
    const bool directory = entry.type == platform::EntryType::Directory;
    return {path, directory, directory ? 0 : entry.stat.length, entry.stat.modifiedSeconds,
            entry.stat.permissions};
}

TreeItem itemOf(const std::string& path, const ListingEntry& entry)
{
    return {path, entry.isDirectory, entry.isDirectory ? 0 : entry.size, entry.modifiedSeconds, entry.permissions};
}

// Runs a step of the link, in words naming the node.
template <typename Call> auto onMachine(const RemoteMachine& machine, Call call)
{
    // Only RemoteFailure is turned into words naming the machine; anything else, RequestFailure
    // included, passes through unchanged.
    try {
        return call();
    } catch (const RemoteFailure& failure) {
        throw inWords(machine, failure);
    }
}

// What the job records of its files as it goes.
class Tally
{
  public:
    // run passes a doubled byte total for a fetch, since those bytes are both fetched and written.
    explicit Tally(const WorkHooks& hooks, std::uint64_t files, std::uint64_t bytes)
        : m_hooks(hooks)
    {
        m_progress.filesTotal = files;
        m_progress.bytesTotal = bytes;
    }

    // A file's own progress, added to what the files before it made.
    WorkHooks forFile(const std::string& path)
    {
        // The callback captures this, so the Tally must outlive the hooks it hands out. It shows
        // the bytes committed so far plus the file's own count, capped at the total, without
        // committing them. For example, with 10 MB committed and the file reporting 3 MB, it shows
        // 13 MB.
        WorkHooks hooks = m_hooks;
        hooks.progress = [this, path](const TransferProgress& file) {
            TransferProgress shown = m_progress;
            shown.bytesDone = std::min(m_progress.bytesTotal, m_progress.bytesDone + file.bytesDone);
            shown.currentFile = path;
            tell(shown);
        };
        return hooks;
    }
    void fileDone(std::uint64_t bytes)
    {
        // Commits a file's bytes and count. The copy loops call this for failed files too, so the
        // figures still reach the totals.
        m_progress.bytesDone = std::min(m_progress.bytesTotal, m_progress.bytesDone + bytes);
        ++m_progress.filesDone;
        tell(m_progress);
    }
    // A transfer of the link over many files: its figures, within the job's totals.
    // countFiles: whether its files are done once it has sent them (not when they still have a step
    // of their own to go).
    WorkHooks forTransfer(bool countFiles = true)
    {
        // The progress at creation is the base each report is added to. Each report also raises
        // m_progress by max, so a later fileDone adds onto what the transfer already sent rather
        // than restarting from the base.
        WorkHooks hooks = m_hooks;
        const TransferProgress before = m_progress;
        hooks.progress = [this, before, countFiles](const TransferProgress& sent) {
            TransferProgress shown = before;
            shown.bytesDone = std::min(before.bytesTotal, before.bytesDone + sent.bytesDone);
            if (countFiles)
                shown.filesDone = std::min(before.filesTotal, before.filesDone + sent.filesDone);
            shown.currentFile = sent.currentFile;
            m_progress.bytesDone = std::max(m_progress.bytesDone, shown.bytesDone);
            m_progress.filesDone = std::max(m_progress.filesDone, shown.filesDone);
            tell(shown);
        };
        return hooks;
    }
    void failed(const std::string& path, const std::string& why)
    {
        // Only the first FailuresNamed reasons go into the list, but every path goes into the map;
        // emplace keeps the first reason if a path fails twice.
        if (m_failures.size() < FolderJob::FailuresNamed)
            m_failures.push_back(path + ": " + why);
        m_reasons.emplace(path, why);
    }
    const std::map<std::string, std::string>& reasons() const { return m_reasons; }
    const std::vector<std::string>& failures() const { return m_failures; }

  private:
    void tell(TransferProgress shown)
    {
        // Never back: a report of a part the job already counted further stays where it is.
        shown.bytesDone = std::max(shown.bytesDone, m_shownBytes);
        m_shownBytes = shown.bytesDone;
        m_hooks.progress(shown);
    }

    // A reference to the Runner's hooks, so the Tally must not outlive the Runner.
    const WorkHooks& m_hooks;
    TransferProgress m_progress;
    std::uint64_t m_shownBytes = 0;
    std::vector<std::string> m_failures;
    std::map<std::string, std::string> m_reasons;
};

// Runner holds one request's state from step to step, and run calls the steps in order. findTops
// comes before anything else, the plan before any writing, and outcome before deleteMoved, which
// relies on the m_standing that outcome fills.
class Runner
{
  public:
    // m_hooks copies the actions' hooks as they stand at construction. These are the job's own
    // stop check and progress, kept apart from the per-file hooks that withFileHooks swaps in.
    Runner(FileActions& actions, RemoteActions& remote, ListingBounds bounds, const FolderJob::Asked& asked)
        : m_actions(actions), m_remote(remote), m_bounds(bounds), m_asked(asked), m_hooks(actions.hooks())
    {
    }

    Answer run(const std::string& subject);

  private:
    // Where the job's targets go, and the source of each.
    void findTops();
    bool renamedWithinDrive();
    WalkedTree walkSource(const Top& top);
    std::vector<TreeItem> walkTarget();
    WalkedTree walkAt(const AnyLocation& at, const std::string& name, bool required);

    // The source of an item (a path under its top's target name): where the job reads it (from
    // staging, for a file fetched from a machine), or with original where it was found.
    AnyLocation sourceOf(const std::string& path, bool original = false) const;
    // Its path under its top's source name.
    std::string sourceSidePath(const std::string& path) const;
    const Top& topNamed(const std::string& targetName) const;

    // Runs one file's copy with the actions' hooks telling its progress within the job's.
    template <typename Copy> void withFileHooks(Tally& tally, const std::string& path, Copy copy)
    {
        // Its destructor puts the saved hooks back on the actions even when copy throws.
        struct Restored
        {
            FileActions& actions;
            WorkHooks saved;
            ~Restored() { actions.setHooks(std::move(saved)); }
        } restored{m_actions, m_actions.hooks()};
        m_actions.setHooks(tally.forFile(path));
        copy();
    }
    void intoLocal(const NodeLocation& folder, Tally& tally);
    void buildStaged(const NodeLocation& folder, const std::string& top, Tally& tally);
    void mergeInto(const NodeLocation& folder, const std::string& top, Tally& tally);
    void intoRemote(const RemoteLocation& folder, Tally& tally);
    // Fetches the files to copy from a remote source into a staging folder of this host; the job's
    // sources are then read from there.
    void fetch(Tally& tally);
    void placeRemote(const RemoteLocation& folder, const std::string& staging, const std::string& top,
                     Tally& tally);

    // What the job came to, found by looking at the target again.
    JobSummary outcome();
    // Whether the file item stood whole at its target (its source's size and time) when outcome looked.
    bool wholeAtTarget(const PlannedItem& item) const
    {
        // m_standing is keyed in folded case, so the item's target path is folded too. Before
        // outcome fills the map, this finds nothing and gives false.
        const auto found = m_standing.find(basics::foldedCase(item.targetPath));
        return found != m_standing.end() && !found->second.isDirectory && found->second.size == item.source->size &&
               sameTime(found->second.modifiedSeconds, item.source->modifiedSeconds);
    }
    // After a move: deletes the sources whose targets are whole; gives those that could not be deleted,
    // each as "path: why".
    std::vector<std::string> deleteMoved();
    std::vector<const PlannedItem*> filesToCopy(const std::string& top) const;

    FileActions& m_actions;
    RemoteActions& m_remote;
    ListingBounds m_bounds;
    const FolderJob::Asked& m_asked;
    const WorkHooks m_hooks;

    AnyLocation m_folder; // where the targets go
    std::vector<Top> m_tops;
    // deleteMoved keeps a top's folder when its walk left anything out.
    std::map<std::string, std::size_t> m_leftOutOfTop; // by target name
    std::size_t m_leftOut = 0;
    TransferPlan m_plan;
    // Once set by fetch, sourceOf reads files from this folder rather than from the machine.
    std::optional<NodeLocation> m_fetched; // the staging folder a remote source was fetched into
    std::map<std::string, TreeItem> m_standing; // the target after the job, by path in folded case
};

// An exact match is tried first, and a match ignoring case only after that.
const Top& Runner::topNamed(const std::string& targetName) const
{
    for (const Top& top : m_tops) {
        if (top.targetName == targetName)
            return top;
    }
    // A target of another case on a drive that ignores it.
    for (const Top& top : m_tops) {
        if (basics::equalsIgnoringCase(top.targetName, targetName))
            return top;
    }
    throw RequestFailure("the job lost track of " + targetName);
}

std::string Runner::sourceSidePath(const std::string& path) const
{
    // For example, with source name "Docs" and target name "Papers", "Papers/a/b.txt" gives
    // "Docs/a/b.txt".
    return joinedTreePath(topNamed(topOf(path)).sourceName, restOf(path));
}

AnyLocation Runner::sourceOf(const std::string& path, bool original) const
{
    const Top& top = topNamed(topOf(path));
    // Fetched files sit in staging under their source-side paths; with original set, the top's own
    // location is given even after a fetch, which is what deleteMoved deletes.
    if (m_fetched && !original)
        return below(*m_fetched, sourceSidePath(path));
    return locationBelow(top.source, restOf(path));
}

void Runner::findTops()
{
    if (m_asked.sources.empty())
        throw RequestFailure("the request names nothing to copy");
    // Several sources go into the target folder, each under its own name. A single source becomes
    // the target itself, so its parent is the folder; for example, D:\x to E:\y\z gives the folder
    // E:\y and the target name z.
    if (m_asked.severalSources) {
        m_folder = m_asked.target;
    } else {
        m_folder = std::visit(
            [](const auto& at) -> AnyLocation {
                auto parent = at;
                parent.path = at.path.parent();
                // A remote location's remotePath moves up along with path, and a local one's
                // requested path does the same.
                if constexpr (std::is_same_v<std::decay_t<decltype(at)>, RemoteLocation>)
                    parent.remotePath = at.remotePath.parent();
                else
                    parent.requested = at.requested.parent();
                return parent;
            },
            m_asked.target);
    }
    std::set<std::string> names;
    for (const AnyLocation& source : m_asked.sources) {
        const std::string name = nameOf(source);
        if (name.empty())
            throw RequestFailure(describe(source) + " is a drive's own folder, which is copied only by its contents");
        const std::string targetName = m_asked.severalSources ? name : nameOf(m_asked.target);
        if (targetName.empty())
            throw RequestFailure("the target " + describe(m_asked.target) + " is a drive's own folder");
        // Names are compared in folded case, so "A.txt" and "a.txt" among the sources are refused.
        if (!names.insert(basics::foldedCase(targetName)).second)
            throw RequestFailure("two sources are named " + targetName + "; nothing was copied");
        m_tops.push_back({source, name, targetName});
    }
    // A folder copied into itself would never end.
    const auto inside = [](const AnyLocation& a, const AnyLocation& b) {
        if (a.index() != b.index())
            return false;
        const basics::WindowsPath& outer = std::visit([](const auto& at) -> const basics::WindowsPath& { return at.path; }, a);
        const basics::WindowsPath& inner = std::visit([](const auto& at) -> const basics::WindowsPath& { return at.path; }, b);
        const std::string nodeA = std::visit([](const auto& at) { return at.node; }, a);
        const std::string nodeB = std::visit([](const auto& at) { return at.node; }, b);
        if (!basics::equalsIgnoringCase(nodeA, nodeB) || outer.drive() != inner.drive() ||
            inner.components().size() < outer.components().size())
            return false;
        for (std::size_t n = 0; n < outer.components().size(); ++n) {
            if (!basics::equalsIgnoringCase(outer.components()[n], inner.components()[n]))
                return false;
        }
        return true;
    };
    for (const AnyLocation& source : m_asked.sources) {
        if (inside(source, m_asked.target))
            throw RequestFailure("the target " + describe(m_asked.target) + " lies inside " + describe(source) +
                                 "; nothing was copied");
    }
    // Among several, a source in the target's folder already would be its own target (and a move
    // would delete it as moved).
    for (const Top& top : m_tops) {
        AnyLocation own = m_folder;
        std::visit([&](auto& place) { place.path = place.path / top.targetName; }, own);
        if (m_asked.severalSources && inside(top.source, own))
            throw RequestFailure(describe(top.source) + " lies in " + describe(m_folder) +
                                 " already; nothing was copied");
    }
}

// The top's own entry comes first under name, then everything beneath it prefixed with name. A
// missing top fails only when required; otherwise the walk is empty. The local walk gets the
// bounds to enforce itself, while a remote listing is counted only after it arrives. Entries each
// walk left out are carried over so that leftOut() reports them.
WalkedTree Runner::walkAt(const AnyLocation& at, const std::string& name, bool required)
{
    WalkedTree walked;
    if (const auto* local = std::get_if<NodeLocation>(&at)) {
        const auto entry = local->tree->find(local->inTree());
        if (!entry) {
            if (required)
                throw RequestFailure(describe(*local) + " does not exist");
            return walked;
        }
        if (entry->type == platform::EntryType::Other)
            throw RequestFailure(describe(*local) + " is neither a file nor a folder");
        walked.items.push_back(itemOf(name, *entry));
        if (entry->type == platform::EntryType::Directory)
            addPrefixed(walked.items,
                        [&] {
                            WalkedTree inner = walkLocalTree(*local->tree, local->inTree(), describe(*local), m_bounds,
                                                             m_hooks.stopRequested);
                            walked.linksLeftOut = inner.linksLeftOut;
                            walked.namesLeftOut = inner.namesLeftOut;
                            walked.otherLeftOut = inner.otherLeftOut;
                            return std::move(inner.items);
                        }(),
                        name);
        return walked;
    }
    const RemoteLocation& remote = std::get<RemoteLocation>(at);
    RemoteLink& link = m_remote.link();
    const auto entry = onMachine(remote.machine, [&] { return link.stat(remote.machine, remote.remotePath.text()); });
    if (!entry) {
        if (required)
            throw RequestFailure(describe(remote) + " does not exist");
        return walked;
    }
    walked.items.push_back(itemOf(name, *entry));
    if (entry->isDirectory) {
        WalkedTree inner = remoteTree(
            onMachine(remote.machine, [&] { return link.listTree(remote.machine, remote.remotePath.text()); }));
        if (inner.items.size() > m_bounds.maxEntries)
            throw RequestFailure(describe(remote) + " holds more than " + std::to_string(m_bounds.maxEntries) +
                                 " entries, more than one job takes");
        walked.linksLeftOut = inner.linksLeftOut;
        walked.namesLeftOut = inner.namesLeftOut;
        walked.otherLeftOut = inner.otherLeftOut;
        addPrefixed(walked.items, std::move(inner.items), name);
    }
    return walked;
}

WalkedTree Runner::walkSource(const Top& top)
{
    // The source is walked under its target name, so its items share paths with the target's items
    // and the plan can pair them.
    return walkAt(top.source, top.targetName, true);
}

// Each top's target is walked where it would stand, with required false, so a target not made yet
// adds nothing.
std::vector<TreeItem> Runner::walkTarget()
{
    std::vector<TreeItem> items;
    for (const Top& top : m_tops) {
        AnyLocation at = m_folder;
        std::visit(
            [&](auto& place) {
                place.path = place.path / top.targetName;
                if constexpr (std::is_same_v<std::decay_t<decltype(place)>, RemoteLocation>) {
                    place.remotePath = place.remotePath / top.targetName;
                } else {
                    // The name as the drive has it, whatever its case.
                    basics::WindowsPath found = basics::WindowsPath::driveRoot(place.path.drive());
                    for (const std::string& component : place.tree->foundCase(place.inTree()))
                        found = found / component;
                    place.path = found;
                    place.requested = found;
                }
            },
            at);
        const std::string name = nameOf(at);
        WalkedTree walked = walkAt(at, name, false);
        for (TreeItem& item : walked.items)
            items.push_back(std::move(item));
    }
    return items;
}

// A rename of a local entry to a free name on its drive; false when something stands at the name.
bool renamedLocally(const NodeLocation& from, const NodeLocation& target)
{
    // Only a move within one node and drive, to a name where nothing stands, is tried. An
    // AlreadyExists from the move means something was made there meanwhile; giving false lets the
    // job copy, and the plan sees what stands.
    if (from.node != target.node || from.path.drive() != target.path.drive() ||
        target.tree->find(target.inTree()))
        return false;
    try {
        from.tree->move(from.inTree(), target.inTree(), false);
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            return false; // made meanwhile: the plan looks at it
        throw;
    }
    return true;
}

bool Runner::renamedWithinDrive()
{
    if (!m_asked.move)
        return false;
    // Only a local target folder that exists as a folder is tried. A local source found missing
    // gives false before anything is renamed, leaving the walk to report it. Each top that gets
    // renamed leaves m_tops, and true comes only when every top was renamed. Remote sources always
    // stay for the job.
    if (m_asked.severalSources) {
        // Each source whose name is free in the target's folder is renamed there; the job takes the
        // rest. A source missing fails the job before anything is moved.
        const auto* folder = std::get_if<NodeLocation>(&m_folder);
        if (!folder)
            return false;
        const auto standing = folder->tree->find(folder->inTree());
        if (!standing || standing->type != platform::EntryType::Directory)
            return false; // the job says so
        for (const Top& top : m_tops) {
            const auto* local = std::get_if<NodeLocation>(&top.source);
            if (local && !local->tree->find(local->inTree()))
                return false;
        }
        std::vector<Top> rest;
        for (const Top& top : m_tops) {
            const auto* local = std::get_if<NodeLocation>(&top.source);
            if (!local || !renamedLocally(*local, below(*folder, top.targetName)))
                rest.push_back(top);
        }
        m_tops = std::move(rest);
        return m_tops.empty();
    }
    // Without several sources, findTops made exactly one top.
    if (m_tops.size() != 1)
        return false;
    const AnyLocation& from = m_tops.front().source;
    const AnyLocation& to = m_asked.target;
    if (from.index() != to.index())
        return false;
    if (const auto* local = std::get_if<NodeLocation>(&from))
        return renamedLocally(*local, std::get<NodeLocation>(to));
    const RemoteLocation& remote = std::get<RemoteLocation>(from);
    const RemoteLocation& target = std::get<RemoteLocation>(to);
    if (remote.node != target.node || remote.path.drive() != target.path.drive())
        return false;
    RemoteLink& link = m_remote.link();
    return onMachine(remote.machine, [&] {
        // When the target is taken, false lets the job copy instead, and the plan decides what
        // happens to what stands there.
        if (link.stat(target.machine, target.remotePath.text()))
            return false;
        const auto entry = link.stat(remote.machine, remote.remotePath.text());
        if (!entry)
            throw RequestFailure(describe(remote) + " does not exist");
        if (entry->isDirectory)
            link.moveDirectory(remote.machine, remote.remotePath.text(), target.remotePath.text());
        else
            link.move(remote.machine, remote.remotePath.text(), target.remotePath.text());
        return true;
    });
}

std::vector<const PlannedItem*> Runner::filesToCopy(const std::string& top) const
{
    std::vector<const PlannedItem*> files;
    for (const PlannedItem& item : m_plan.items) {
        // Picks the planned files of one top, ignoring case in the top's name; folders and items
        // to leave are not counted.
        if (item.source && !item.source->isDirectory && item.step != PlanStep::Leave &&
            basics::equalsIgnoringCase(topOf(item.targetPath), top))
            files.push_back(&item);
    }
    return files;
}

// Builds a top that is a new folder under a partial-named staging folder beside it, then moves the
// staging folder into place in one step, so the target appears whole or not at all. When the tree
// syncs the whole file system anyway, per-file flushes are skipped and one sync runs before the
// move.
void Runner::buildStaged(const NodeLocation& folder, const std::string& top, Tally& tally)
{
    platform::ConfinedTree& tree = *folder.tree;
    PartialFiles* partials = m_remote.partials();
    const platform::Flush flush = tree.syncsWholeFileSystem() ? platform::Flush::Skip : platform::Flush::ToDisk;
    const NodeLocation target = below(folder, top);
    std::optional<NodeLocation> staging;
    // Each candidate is recorded in partials before it is made, so a crash leaves a record.
    // AlreadyExists forgets that record and tries the next attempt, while any other failure is
    // rethrown.
    for (int attempt = 0; attempt < PartialFiles::NameAttempts && !staging; ++attempt) {
        const NodeLocation candidate = below(folder, PartialFiles::partialName(top, attempt));
        if (partials)
            partials->note(folder.node, candidate.path, target.path);
        try {
            tree.makeDirectory(candidate.inTree());
            staging = candidate;
        } catch (const platform::Failure& failure) {
            if (partials)
                partials->forget(folder.node, candidate.path);
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        }
    }
    if (!staging)
        throw RequestFailure("no free name for the staging folder of " + describe(target));
    try {
        for (const PlannedItem& item : m_plan.items) {
            if (!item.source || item.step == PlanStep::Leave || !basics::equalsIgnoringCase(topOf(item.targetPath), top))
                continue;
            const NodeLocation into = below(*staging, restOf(item.targetPath));
            if (item.source->isDirectory) {
                // The top itself is the staging folder, so only folders below it are made.
                if (!restOf(item.targetPath).empty())
                    tree.makeDirectory(into.inTree());
                continue;
            }
            try {
                const NodeLocation from = std::get<NodeLocation>(sourceOf(item.source->path));
                // A file fetched into the engine's staging moves on into the node where both lie on
                // one file system: its bytes are written once.
                if (m_fetched && tree.moveInFrom(*from.tree, from.inTree(), into.inTree(), flush)) {
                    tally.fileDone(item.source->size);
                    continue;
                }
                withFileHooks(tally, item.targetPath, [&] { m_actions.writeNew(from, into, flush); });
                tally.fileDone(item.source->size);
            } catch (const std::runtime_error& failure) {
                tally.failed(item.targetPath, failure.what());
                tally.fileDone(item.source->size); // passed over: the figures still end at the totals
            }
        }
        // The stop is asked once, before the move into place; within each file the hooks ask it
        // between blocks.
        if (m_hooks.stopRequested())
            throw WorkStopped();
        if (flush == platform::Flush::Skip)
            tree.syncFileSystem();
        tree.move(staging->inTree(), target.inTree(), false);
    } catch (...) {
        try {
            tree.removeTree(staging->inTree(), [] { return false; });
            if (partials)
                partials->forget(folder.node, staging->path);
        } catch (const std::runtime_error&) {
            // Kept in the record: the next start removes it.
        }
        throw;
    }
    if (partials)
        partials->forget(folder.node, staging->path);
}

// Writes the planned items of a top that already stands, one at a time, asking the stop before
// each. A file is replaced only when the plan says Replace; otherwise Replace::Never keeps a
// target made meanwhile.
void Runner::mergeInto(const NodeLocation& folder, const std::string& top, Tally& tally)
{
    for (const PlannedItem& item : m_plan.items) {
        if (!item.source || item.step == PlanStep::Leave || !basics::equalsIgnoringCase(topOf(item.targetPath), top))
            continue;
        if (m_hooks.stopRequested())
            throw WorkStopped();
        const NodeLocation into = below(folder, item.targetPath);
        try {
            if (item.source->isDirectory) {
                into.tree->makeDirectory(into.inTree());
                continue;
            }
            withFileHooks(tally, item.targetPath, [&] {
                m_actions.copy(std::get<NodeLocation>(sourceOf(item.source->path)), into,
                               item.step == PlanStep::Replace ? Replace::Allowed : Replace::Never);
            });
            tally.fileDone(item.source->size);
        } catch (const std::runtime_error& failure) {
            tally.failed(item.targetPath, failure.what());
            // A failed folder is recorded but not counted done, since folders are not among the
            // files in the totals.
            if (!item.source->isDirectory)
                tally.fileDone(item.source->size); // passed over: the figures still end at the totals
        }
    }
}

void Runner::intoLocal(const NodeLocation& folder, Tally& tally)
{
    for (const Top& top : m_tops) {
        // Finds the plan item of the top's own entry. A top with no planned item gets nothing
        // written. A new folder is built in staging, and anything else is merged item by item.
        const auto planned = std::find_if(m_plan.items.begin(), m_plan.items.end(), [&](const PlannedItem& item) {
            return item.source && item.source->path == top.targetName;
        });
        if (planned == m_plan.items.end())
            continue;
        if (planned->source->isDirectory && planned->kind == PlanKind::New)
            buildStaged(folder, planned->targetPath, tally);
        else
            mergeInto(folder, topOf(planned->targetPath), tally);
    }
}

void Runner::fetch(Tally& tally)
{
    // The staging folder goes into m_fetched before any transfer starts, so the discarding in run
    // also removes files left by a fetch that fails half way.
    StagingArea& staging = m_remote.staging();
    m_fetched = staging.newFolder();
    std::map<std::string, std::vector<std::string>> filesByFolder; // a source's folder -> its files there
    std::map<std::string, const RemoteLocation*> folders;
    std::map<std::string, std::uint64_t> bytesByFolder;
    // Files are grouped by the parent folder of their top's remote source, since each transfer
    // reads one folder of a machine. Paths are source-side, so staging holds them under their
    // source names, where sourceOf looks.
    for (const PlannedItem& item : m_plan.items) {
        if (!item.source || item.source->isDirectory || item.step == PlanStep::Leave)
            continue;
        const RemoteLocation& source = std::get<RemoteLocation>(topNamed(topOf(item.targetPath)).source);
        const std::string parent = source.remotePath.parent().text();
        filesByFolder[parent].push_back(sourceSidePath(item.source->path));
        bytesByFolder[parent] += item.source->size;
        folders[parent] = &source;
    }
    for (const auto& [parent, files] : filesByFolder) {
        const RemoteMachine& machine = folders[parent]->machine;
        m_remote.copyFilesWatched({&machine, parent}, {nullptr, staging.hostPathOf(*m_fetched)}, files,
                                  bytesByFolder[parent], "the files of " + describe(*folders[parent]),
                                  tally.forTransfer(false));
    }
}

// The planned items of one top are moved from the machine's staging folder into the target. A new
// folder with files goes in whole by one directory move; anything else goes item by item, each
// target checked just before its move.
void Runner::placeRemote(const RemoteLocation& folder, const std::string& staging, const std::string& top,
                         Tally& tally)
{
    RemoteLink& link = m_remote.link();
    const RemoteMachine& machine = folder.machine;
    const auto planned = std::find_if(m_plan.items.begin(), m_plan.items.end(), [&](const PlannedItem& item) {
        return item.source && item.targetPath == top;
    });
    if (planned == m_plan.items.end())
        return;
    const Top& source = topNamed(top);
    const std::string stagedTop = staging + "/" + source.sourceName;
    const std::string targetTop = remoteBelow(folder.remotePath, top);
    const bool anyFile = !filesToCopy(top).empty();
    if (planned->source->isDirectory && planned->kind == PlanKind::New && anyFile) {
        onMachine(machine, [&] {
            // The top's target must still be free; otherwise nothing of it is replaced, and run's
            // failure handling removes the staging folder.
            if (link.stat(machine, targetTop))
                throw RequestFailure("the target " + targetTop + " was made while the job ran; nothing was replaced");
            link.moveDirectory(machine, stagedTop, targetTop);
        });
        // One listing of the folder moved tells what did not arrive and which empty folders (copyFiles
        // sends files only) are still to make; a look per entry would cost a call of the daemon each.
        std::set<std::string> arrived;
        // The listing's names are compared with the items' paths below the top, so the same
        // relative form is assumed.
        for (const ListingEntry& entry :
             onMachine(machine, [&] { return link.listTree(machine, targetTop); }))
            arrived.insert(entry.name);
        for (const PlannedItem& item : m_plan.items) {
            if (!item.source || item.step == PlanStep::Leave || topOf(item.targetPath) != top ||
                restOf(item.targetPath).empty() || arrived.count(restOf(item.targetPath)) != 0)
                continue;
            try {
                // A file missing after the move is recorded as failed. A missing folder is made,
                // and a failure to make it is not recorded, as folders are not among the counted
                // files.
                if (!item.source->isDirectory)
                    throw RequestFailure("it did not arrive");
                const std::string target = remoteBelow(folder.remotePath, item.targetPath);
                onMachine(machine, [&] { link.makeDirectory(machine, target); });
            } catch (const std::runtime_error& failure) {
                if (!item.source->isDirectory)
                    tally.failed(item.targetPath, failure.what());
            }
        }
        return;
    }
    // What reached the staging folder, looked at once; each target is looked at just before its move.
    std::set<std::string> staged;
    if (anyFile) {
        for (const ListingEntry& entry : onMachine(machine, [&] { return link.listTree(machine, staging); }))
            staged.insert(entry.name);
    }
    for (const PlannedItem& item : m_plan.items) {
        if (!item.source || item.step == PlanStep::Leave || topOf(item.targetPath) != top)
            continue;
        // A stop between moves: the files moved so far are whole, the rest stay in staging, which goes.
        if (m_hooks.stopRequested())
            throw WorkStopped();
        const std::string target = remoteBelow(folder.remotePath, item.targetPath);
        try {
            onMachine(machine, [&] {
                const auto standing = link.stat(machine, target);
                if (item.source->isDirectory) {
                    if (!standing)
                        link.makeDirectory(machine, target);
                    return;
                }
                // Replace goes ahead only while the target is still the file the plan saw, with
                // the same size and exact time; otherwise only when nothing stands there. For
                // example, the plan saw 10 bytes and 12 bytes stand now, so the target is kept and
                // the file recorded as failed.
                const bool asPlanned = item.step == PlanStep::Replace
                                           ? standing && !standing->isDirectory && item.target &&
                                                 standing->size == item.target->size &&
                                                 standing->modifiedSeconds == item.target->modifiedSeconds
                                           : !standing;
                if (!asPlanned)
                    throw RequestFailure("the target changed while the job ran; it stays as it is");
                // A file that never reached staging is recorded as failed rather than moved.
                if (staged.count(sourceSidePath(item.source->path)) == 0)
                    throw RequestFailure("it did not arrive");
                link.move(machine, staging + "/" + sourceSidePath(item.source->path), target);
            });
        } catch (const std::runtime_error& failure) {
            if (!item.source->isDirectory)
                tally.failed(item.targetPath, failure.what());
        }
    }
}

void Runner::intoRemote(const RemoteLocation& folder, Tally& tally)
{
    RemoteLink& link = m_remote.link();
    StagingArea& hostStaging = m_remote.staging();
    PartialFiles* partials = m_remote.partials();
    const RemoteMachine& machine = folder.machine;

    // The files to send, under their source names, and where they are sent from.
    std::vector<std::string> files;
    // Every planned file of every top, under its source-side path, which is the name it gets in
    // both stagings.
    for (const PlannedItem& item : m_plan.items) {
        if (item.source && !item.source->isDirectory && item.step != PlanStep::Leave)
            files.push_back(sourceSidePath(item.source->path));
    }
    std::optional<NodeLocation> staged; // this host's files, each put into staging as it stood
    // Its destructor discards this host's staging on every way out of intoRemote.
    struct StagedGone
    {
        StagingArea& staging;
        std::optional<NodeLocation>& folder;
        ~StagedGone()
        {
            if (folder)
                staging.discard(*folder);
        }
    } stagedGone{hostStaging, staged};
    std::optional<TransferEnd> from;
    // One transfer reads one folder of a machine.
    const bool sameFolder = std::all_of(m_tops.begin(), m_tops.end(), [&](const Top& top) {
        return std::visit([](const auto& at) { return at.path.parent(); }, top.source) ==
               std::visit([](const auto& at) { return at.path.parent(); }, m_tops.front().source);
    });
    // Local files are put into host staging with linkOrCopy, under their source-side paths. A file
    // that fails is recorded and dropped from the transfer.
    if (std::holds_alternative<NodeLocation>(m_tops.front().source)) {
        staged = hostStaging.newFolder();
        std::set<std::string> made;
        for (const PlannedItem& item : m_plan.items) {
            if (!item.source || item.source->isDirectory || item.step == PlanStep::Leave)
                continue;
            const std::string path = sourceSidePath(item.source->path);
            // The folders on the way, each made once.
            const std::vector<std::string> parts = treePathComponents(path);
            std::string folderPath;
            for (std::size_t n = 0; n + 1 < parts.size(); ++n) {
                // For example, "Docs/a/b.txt" makes "Docs" and then "Docs/a", each only once
                // across all files.
                folderPath = n == 0 ? parts[0] : joinedTreePath(folderPath, parts[n]);
                if (made.insert(folderPath).second)
                    staged->tree->makeDirectory(below(*staged, folderPath).inTree());
            }
            try {
                m_actions.linkOrCopy(std::get<NodeLocation>(sourceOf(item.source->path)), below(*staged, path));
            } catch (const std::runtime_error& failure) {
                tally.failed(item.targetPath, failure.what());
                files.erase(std::remove(files.begin(), files.end(), path), files.end());
            }
        }
        from = TransferEnd{nullptr, hostStaging.hostPathOf(*staged)};
    } else if (sameFolder) {
        const RemoteLocation& source = std::get<RemoteLocation>(m_tops.front().source);
        from = TransferEnd{&source.machine, source.remotePath.parent().text()};
    } else {
        throw RequestFailure("the sources lie in different folders of a machine; send them one folder at a time");
    }

    // The machine's staging folder beside the targets, recorded before it exists.
    std::string staging;
    for (int attempt = 0; attempt < PartialFiles::NameAttempts && staging.empty(); ++attempt) {
        const std::string name = PartialFiles::partialName(m_tops.front().targetName + "/", attempt);
        const std::string candidate = remoteBelow(folder.remotePath, name);
        // A name is taken when stat finds nothing there. Its record uses the folder's Windows
        // path, the same path stagingPath rebuilds for forget.
        if (!onMachine(machine, [&] { return link.stat(machine, candidate); }).has_value()) {
            staging = candidate;
            if (partials)
                partials->note(folder.node, folder.path / name, folder.path / m_tops.front().targetName);
        }
    }
    if (staging.empty())
        throw RequestFailure("no free name for the staging folder in " + describe(folder));
    const basics::WindowsPath stagingPath = folder.path / basics::RemotePath(staging).name();
    try {
        // With no files to send, the copy is skipped, but placeRemote still makes the planned
        // folders.
        if (!files.empty())
            m_remote.copyFilesWatched(*from, {&machine, staging}, files, m_plan.bytesToCopy,
                                      "the files for " + describe(folder), tally.forTransfer());
        if (m_hooks.stopRequested())
            throw WorkStopped();
        for (const Top& top : m_tops)
            placeRemote(folder, staging, top.targetName, tally);
    } catch (...) {
        try {
            link.removeTree(machine, staging);
            if (partials)
                partials->forget(folder.node, stagingPath);
        } catch (const std::exception&) {
            // Kept in the record: the next start removes it.
        }
        throw;
    }
    try {
        // The staging folder is checked before removal; only a RemoteFailure here is swallowed.
        if (link.stat(machine, staging))
            link.removeTree(machine, staging);
        if (partials)
            partials->forget(folder.node, stagingPath);
    } catch (const RemoteFailure&) {
        // Kept in the record: the next start removes it.
    }
}

// Counts come from the target as it stands now, not from what the copy steps reported. Every
// planned file that is not whole at its target counts as failed, whether or not a step recorded a
// reason.
JobSummary Runner::outcome()
{
    JobSummary summary;
    summary.identical = m_plan.identical;
    summary.skipped = m_plan.skipped;
    summary.refused = m_plan.refused;
    summary.leftOut = m_leftOut;
    // What stands at the target now, looked at again (a move's deletions go by the same look).
    for (const TreeItem& item : walkTarget())
        m_standing.emplace(basics::foldedCase(item.path), item);
    for (const PlannedItem& item : m_plan.items) {
        if (!item.source || item.source->isDirectory || item.step == PlanStep::Leave)
            continue;
        if (wholeAtTarget(item))
            ++summary.copied;
        else
            ++summary.failed;
    }
    return summary;
}

// A source file is deleted only when its target is whole and a fresh walk finds it with exactly
// the size and time the plan read. A top with any file kept keeps its folder.
std::vector<std::string> Runner::deleteMoved()
{
    std::vector<std::string> notDeleted;
    // Each source file whose target is whole goes; a folder goes once nothing of it stays.
    // What stands at the sources now: a file written there since the plan read it is not what was
    // copied, and stays.
    std::map<std::string, TreeItem> sourcesNow;
    for (const Top& top : m_tops) {
        try {
            // A top whose walk fails adds nothing here, so none of its files counts as unchanged
            // and none is deleted.
            for (TreeItem& item : walkAt(top.source, top.targetName, false).items)
                sourcesNow.emplace(item.path, std::move(item));
        } catch (const std::runtime_error&) {
            // Out of reach now: none of its files is deleted.
        }
    }
    std::set<std::string> kept; // tops with a file that stays
    for (const PlannedItem& item : m_plan.items) {
        if (!item.source || item.source->isDirectory)
            continue;
        const bool whole = wholeAtTarget(item);
        const auto now = sourcesNow.find(item.source->path);
        const bool unchanged = now != sourcesNow.end() && !now->second.isDirectory &&
                               now->second.size == item.source->size &&
                               now->second.modifiedSeconds == item.source->modifiedSeconds;
        if (!whole || !unchanged) {
            kept.insert(topOf(item.source->path));
            continue;
        }
        try {
            // original gives the real source, not the fetched copy in staging.
            const AnyLocation source = sourceOf(item.source->path, true);
            if (const auto* local = std::get_if<NodeLocation>(&source))
                m_actions.remove(*local);
            else
                m_remote.remove(std::get<RemoteLocation>(source));
        } catch (const std::runtime_error& failure) {
            kept.insert(topOf(item.source->path));
            notDeleted.push_back(sourceSidePath(item.source->path) + ": " + failure.what());
        }
    }
    for (const Top& top : m_tops) {
        const auto planned = std::find_if(m_plan.items.begin(), m_plan.items.end(), [&](const PlannedItem& item) {
            return item.source && item.source->path == top.targetName;
        });
        // A folder top is deleted whole only when none of its files was kept and neither the first
        // walk nor a fresh one left anything out. The fresh walk must also find only folders below
        // it.
        if (kept.count(top.targetName) != 0 || m_leftOutOfTop[top.targetName] != 0 ||
            planned == m_plan.items.end() || !planned->source->isDirectory)
            continue;
        // Only folders stay in it now, unless something came into it meanwhile: that was not copied.
        try {
            const WalkedTree left = walkAt(top.source, top.targetName, false);
            if (left.leftOut() != 0 || std::any_of(left.items.begin(), left.items.end(),
                                                   [](const TreeItem& item) { return !item.isDirectory; }))
                continue;
        } catch (const std::runtime_error&) {
            continue;
        }
        try {
            if (const auto* local = std::get_if<NodeLocation>(&top.source))
                m_actions.remove(*local);
            else
                m_remote.remove(std::get<RemoteLocation>(top.source));
        } catch (const std::runtime_error& failure) {
            notDeleted.push_back(top.sourceName + ": " + failure.what());
        }
    }
    return notDeleted;
}

Answer Runner::run(const std::string& subject)
{
    findTops();
    Answer answer;
    // A rename copies nothing: its answer has no counts of files to tell.
    if (renamedWithinDrive())
        return answer;
    std::vector<TreeItem> sourceItems;
    // The walk comes after the rename, so only tops that were not renamed are walked.
    for (const Top& top : m_tops) {
        WalkedTree walked = walkSource(top);
        m_leftOutOfTop[top.targetName] = walked.leftOut();
        m_leftOut += walked.leftOut();
        for (TreeItem& item : walked.items)
            sourceItems.push_back(std::move(item));
    }
    // The target folder must stand before a plan is made; a remote drive's own folder is taken as
    // standing without a look.
    const bool folderThere = std::visit(
        [&](const auto& folder) -> bool {
            if constexpr (std::is_same_v<std::decay_t<decltype(folder)>, RemoteLocation>) {
                // A drive's own folder stands; looking at it would list the folder above, which a
                // machine may keep closed.
                if (folder.path.isRoot())
                    return true;
                const auto entry = onMachine(folder.machine, [&] {
                    return m_remote.link().stat(folder.machine, folder.remotePath.text());
                });
                return entry && entry->isDirectory;
            } else {
                const auto entry = folder.tree->find(folder.inTree());
                return entry && entry->type == platform::EntryType::Directory;
            }
        },
        m_folder);
    if (!folderThere)
        throw RequestFailure("the folder " + describe(m_folder) + " does not exist");
    // Only local targets are planned as ignoring case.
    const bool ignoresCase = std::holds_alternative<NodeLocation>(m_folder);
    m_plan = makePlan(sourceItems, walkTarget(), m_asked.choice, ignoresCase);
    // A plan refused whole writes nothing. The message names the first conflicts and ends with "…"
    // when there are more; for example, 3 conflicts with 2 named gives "a, b, …".
    if (m_plan.refusedWhole) {
        JobSummary summary;
        summary.conflicts = m_plan.conflicts;
        summary.firstConflicts = m_plan.firstConflicts;
        summary.leftOut = m_leftOut;
        std::string names;
        for (const std::string& name : m_plan.firstConflicts)
            names += (names.empty() ? "" : ", ") + name;
        if (m_plan.conflicts > m_plan.firstConflicts.size())
            names += ", …";
        answer.outcome = Outcome::Failed;
        answer.summary = summary;
        answer.messageBox =
            MessageBox{subject + " failed: " + std::to_string(m_plan.conflicts) +
                           (m_plan.conflicts == 1 ? " target exists" : " targets exist") +
                           " and differ from their sources (" + names +
                           "); nothing was copied. Send the request again to replace them, skip them or replace "
                           "the older ones.",
                       StopStyle, "MOX engine"};
        return answer;
    }

    // A download's bytes move twice: fetched into staging, then written into the node.
    const bool fetched = std::holds_alternative<RemoteLocation>(m_tops.front().source) &&
                         std::holds_alternative<NodeLocation>(m_folder);
    // For example, 100 MB to copy from a machine into a node gives a 200 MB total: fetched once,
    // then written once.
    Tally tally(m_hooks, m_plan.filesToCopy, m_plan.bytesToCopy * (fetched ? 2 : 1));
    // Before the fetch: a fetch stopped half way leaves files there too.
    struct FetchedGone
    {
        StagingArea& staging;
        std::optional<NodeLocation>& folder;
        ~FetchedGone()
        {
            if (folder)
                staging.discard(*folder);
        }
    } fetchedGone{m_remote.staging(), m_fetched};
    if (fetched)
        fetch(tally);
    if (const auto* local = std::get_if<NodeLocation>(&m_folder))
        intoLocal(*local, tally);
    else
        intoRemote(std::get<RemoteLocation>(m_folder), tally);

    // outcome must run before deleteMoved, which decides what is whole through the m_standing that
    // outcome fills.
    JobSummary summary = outcome();
    const std::vector<std::string> notDeleted = m_asked.move ? deleteMoved() : std::vector<std::string>();
    answer.summary = summary;
    // A clean run answers with its summary and no message box.
    if (summary.failed == 0 && summary.refused == 0 && summary.leftOut == 0 && notDeleted.empty())
        return answer;
    // Entries left out alone give "finished" in information style; failures, refusals or undeleted
    // sources make the job fail in part.
    const bool inPart = summary.failed + summary.refused != 0 || !notDeleted.empty();
    std::string text = subject + (inPart ? " failed in part: " : " finished: ") +
                       std::to_string(summary.copied) + (summary.copied == 1 ? " file" : " files") +
                       " copied" + jobCountsText(summary) + ".";
    const auto& reasons = tally.reasons();
    std::size_t named = 0;
    // Reasons are named in plan order, up to FailuresNamed of them, from the full map of reasons.
    for (const PlannedItem& item : m_plan.items) {
        if (named == FolderJob::FailuresNamed)
            break;
        if (const auto reason = reasons.find(item.targetPath); reason != reasons.end()) {
            text += (named == 0 ? " First failures: " : "; ") + reason->first + ": " + reason->second;
            ++named;
        }
    }
    if (!notDeleted.empty()) {
        text += " " + std::to_string(notDeleted.size()) +
                (notDeleted.size() == 1 ? " source could not be deleted and stays"
                                        : " sources could not be deleted and stay") +
                ", the first: " + notDeleted.front();
        // A period is added unless the failure's own text already ended with one.
        if (text.back() != '.')
            text += ".";
    }
    answer.outcome = inPart ? Outcome::Failed : Outcome::Done;
    answer.messageBox = MessageBox{text, inPart ? StopStyle : InformationStyle, "MOX engine"};
    return answer;
}

} // namespace

// Each non-zero count is appended after a comma, and zero counts are left out. For example, 2
// identical and 1 failed give ", 2 identical left, 1 failed".
std::string jobCountsText(const JobSummary& summary)
{
    std::string text;
    if (summary.identical != 0)
        text += ", " + std::to_string(summary.identical) + " identical left";
    if (summary.skipped != 0)
        text += ", " + std::to_string(summary.skipped) + " skipped";
    if (summary.refused != 0)
        text += ", " + std::to_string(summary.refused) + " refused (a folder and a file of one name)";
    if (summary.failed != 0)
        text += ", " + std::to_string(summary.failed) + " failed";
    if (summary.leftOut != 0)
        text += ", " + std::to_string(summary.leftOut) +
                " left out (symbolic links, and names a listing cannot show)";
    return text;
}

AnyLocation locationBelow(const AnyLocation& at, const std::string& relative)
{
    if (const auto* local = std::get_if<NodeLocation>(&at))
        return below(*local, relative);
    // A remote location extends both its Windows path and its remote path, so the two keep naming
    // the same place.
    RemoteLocation remote = std::get<RemoteLocation>(at);
    remote.path = below(remote.path, relative);
    remote.remotePath = basics::RemotePath(remoteBelow(remote.remotePath, relative));
    return remote;
}

FolderJob::FolderJob(FileActions& actions, RemoteActions& remote, ListingBounds bounds)
    : m_actions(actions), m_remote(remote), m_bounds(bounds)
{
}

Answer FolderJob::run(const Asked& asked, const std::string& subject)
{
    // A fresh Runner serves each request, so no state carries over from one job to the next.
    // Runner keeps a reference to asked, which lives through this call.
    return Runner(m_actions, m_remote, m_bounds, asked).run(subject);
}

} // namespace engine

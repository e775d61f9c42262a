/*
 * Carries out a sync chosen from an earlier folder compare. comparedRowsFor loads the compare,
 * rejects it unless it covers the request's two folders, and keeps only the rows the request
 * names. Runner then works in three phases. check sets aside rows whose entries no longer match
 * the compare. copy makes folders and copies files, one FolderJob per action and source folder,
 * and maps each job's progress into the sync's. remove deletes files, then folders, deepest first.
 * Failures are counted, the first few are named, and run builds one message from them.
 */
#include "engine/sync_job.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "basics/name_match.h"
#include "databank/text.h"
#include "engine/folder_job.h"
#include "engine/node_path.h"
#include "engine/request_failure.h"
#include "engine/transfer_plan.h"
#include "platform/confined_tree.h"

namespace engine {

namespace {

using protocol::CompareAction;
using protocol::CompareSide;

constexpr const char* NotCompared = "The folders were not compared: compare them again.";

bool isCopy(CompareAction action)
{
    return action == CompareAction::CopyRight || action == CompareAction::CopyLeft;
}

// A row's path as a TreeItem's: "a\b" -> "a/b".
std::string treePathOf(std::string rowPath)
{
    std::replace(rowPath.begin(), rowPath.end(), '\\', '/');
    return rowPath;
}

// The folder holding a tree path ("" at the top) and the row path of a tree path.
std::string parentOf(const std::string& treePath)
{
    // Example: "a/b/c" gives "a/b", and "c" gives the empty top path.
    const std::size_t slash = treePath.rfind('/');
    return slash == std::string::npos ? std::string() : treePath.substr(0, slash);
}

std::string rowPathOf(std::string treePath)
{
    std::replace(treePath.begin(), treePath.end(), '/', '\\');
    return treePath;
}

bool sameSide(const CompareSide& recorded, const std::optional<CompareSide>& now)
{
    // An entry that was absent at the compare matches only while it is still absent. Otherwise the
    // kind must agree; folders then match as they stand, while files need the same size and times
    // at most one second apart. Example: recorded 100 and now 101 match; now 102 does not.
    if (!recorded.present)
        return !now;
    if (!now || now->directory != recorded.directory)
        return false;
    // Times that went through a transport keeping whole seconds match within one.
    return recorded.directory || (now->size == recorded.size && std::llabs(now->time - recorded.time) <= 1);
}

bool sameFolder(const std::string& nodeA, const std::string& pathA, const std::string& nodeB,
                const std::string& pathB)
{
    // Nodes are compared trimmed and ignoring case. Paths are compared after parseNodePath and
    // nodePathText, also ignoring case. A path that fails to parse means not the same folder.
    if (!databank::equalsIgnoringCase(databank::trimBlanks(nodeA), databank::trimBlanks(nodeB)))
        return false;
    try {
        return databank::equalsIgnoringCase(nodePathText(parseNodePath(pathA)),
                                            nodePathText(parseNodePath(pathB)));
    } catch (const RequestFailure&) {
        return false;
    }
}

// One row of the sync, checked.
struct Row
{
    CompareAction action;
    std::string treePath;
    bool directory = false;
    std::uint64_t size = 0; // the source's, for a copy
};

class Runner
{
  public:
    Runner(FileActions& actions, RemoteActions& remote, ListingBounds bounds, const SyncJob::Asked& asked,
           const std::string& subject)
        : m_actions(actions), m_remote(remote), m_bounds(bounds), m_asked(asked), m_subject(subject),
          m_hooks(actions.hooks())
    {
    }

    Answer run();

  private:
    std::optional<CompareSide> lookAt(const AnyLocation& at);
    void check();
    // Makes the folder at treePath below root and every folder on its way that is missing.
    void ensureFolder(const AnyLocation& root, const std::string& treePath);
    void copy();
    void copyGroup(CompareAction action, const std::string& parent, const std::vector<const Row*>& files);
    void remove();
    bool emptyFolder(const AnyLocation& folder);
    // Only the first FolderJob::FailuresNamed texts are kept; later failures still count in
    // m_summary but stay unnamed.
    void failed(const std::string& text)
    {
        if (m_failures.size() < FolderJob::FailuresNamed)
            m_failures.push_back(text);
    }

    const AnyLocation& sourceRoot(CompareAction action) const
    {
        return action == CompareAction::CopyRight || action == CompareAction::DeleteLeft ? m_asked.left
                                                                                         : m_asked.right;
    }
    const AnyLocation& targetRoot(CompareAction action) const
    {
        return action == CompareAction::CopyRight || action == CompareAction::DeleteRight ? m_asked.right
                                                                                          : m_asked.left;
    }

    FileActions& m_actions;
    RemoteActions& m_remote;
    ListingBounds m_bounds;
    const SyncJob::Asked& m_asked;
    const std::string& m_subject;
    // These are the sync's own hooks, taken once at construction. Stop checks and overall progress
    // go through them, while copyGroup puts other hooks on the actions for each group.
    const WorkHooks m_hooks;

    std::vector<Row> m_copies;
    std::vector<Row> m_deletions;
    JobSummary m_summary;
    std::size_t m_deleted = 0;
    std::vector<std::string> m_failures;
    // These are the files and bytes of all checked file copies: the totals that every progress
    // report shows.
    std::uint64_t m_filesTotal = 0;
    std::uint64_t m_bytesTotal = 0;
    std::uint64_t m_filesDone = 0; // by the groups before the one under way
    std::uint64_t m_bytesDone = 0;
};

std::optional<CompareSide> Runner::lookAt(const AnyLocation& at)
{
    // A location with nothing at it gives nullopt. A folder gets size 0, so sameSide compares
    // folders by kind alone. A remote failure is rethrown as what inWords makes of it.
    if (const auto* local = std::get_if<NodeLocation>(&at)) {
        const auto entry = local->tree->find(local->inTree());
        if (!entry)
            return std::nullopt;
        const bool directory = entry->type == platform::EntryType::Directory;
        return CompareSide{true, directory, directory ? 0 : entry->stat.length, entry->stat.modifiedSeconds};
    }
    const auto& remote = std::get<RemoteLocation>(at);
    std::optional<ListingEntry> entry;
    try {
        entry = m_remote.link().stat(remote.machine, remote.remotePath.text());
    } catch (const RemoteFailure& failure) {
        throw inWords(remote.machine, failure);
    }
    if (!entry)
        return std::nullopt;
    return CompareSide{true, entry->isDirectory, entry->isDirectory ? 0 : entry->size,
                       entry->modifiedSeconds};
}

void Runner::check()
{
    for (const auto& [action, rowPath] : m_asked.rows) {
        if (m_hooks.stopRequested())
            throw WorkStopped();
        const std::string treePath = treePathOf(rowPath);
        // Rows are matched to the compare by folded case. A row missing from the compare, or one
        // whose current state throws a std::runtime_error when read, counts as changed: it is
        // named in the summary and neither copied nor deleted.
        const auto found = m_asked.compared->find(basics::foldedCase(rowPath));
        bool unchanged = false;
        if (found != m_asked.compared->end()) {
            try {
                unchanged =
                    rowStillAsCompared(action, found->second, lookAt(locationBelow(m_asked.left, treePath)),
                                       lookAt(locationBelow(m_asked.right, treePath)));
            } catch (const std::runtime_error&) {
                // Out of reach now: not known to be as compared.
            }
        }
        if (!unchanged) {
            ++m_summary.changed;
            if (m_summary.firstChanged.size() < SyncJob::ChangedNamed)
                m_summary.firstChanged.push_back(rowPath);
            continue;
        }
        const protocol::CompareRow& record = found->second;
        // The recorded side that the action reads from gives the row's kind and size; only file
        // copies add to the progress totals.
        const CompareSide& source = action == CompareAction::CopyRight || action == CompareAction::DeleteLeft
                                        ? record.left
                                        : record.right;
        Row row{action, treePath, source.directory, source.size};
        if (isCopy(action)) {
            if (!row.directory) {
                ++m_filesTotal;
                m_bytesTotal += row.size;
            }
            m_copies.push_back(std::move(row));
        } else {
            m_deletions.push_back(std::move(row));
        }
    }
}

void Runner::ensureFolder(const AnyLocation& root, const std::string& treePath)
{
    std::string path;
    // Walks down one component at a time: for "a/b" it looks at "a", then at "a/b". It makes each
    // missing folder and refuses a place where a file stands.
    for (const std::string& component : treePathComponents(treePath)) {
        path = joinedTreePath(path, component);
        const AnyLocation folder = locationBelow(root, path);
        const std::optional<CompareSide> standing = lookAt(folder);
        if (standing && standing->directory)
            continue;
        if (standing)
            throw RequestFailure(describe(folder) + " is a file where a folder is to go");
        if (const auto* local = std::get_if<NodeLocation>(&folder))
            m_actions.makeDirectory(*local);
        else
            m_remote.makeDirectory(std::get<RemoteLocation>(folder));
    }
}

void Runner::copy()
{
    // Folders first (a parent before what it holds, as the paths sort), made as the user chose;
    // then the files, one job per folder of their sources.
    std::vector<const Row*> rows;
    for (const Row& row : m_copies)
        rows.push_back(&row);
    // Sorting by path puts a folder before anything under it, since "a" sorts before "a/b";
    // stable_sort keeps the rows' own order among equal paths.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row* a, const Row* b) { return a->treePath < b->treePath; });
    // Files that share an action and a parent folder go into one FolderJob.
    std::map<std::pair<CompareAction, std::string>, std::vector<const Row*>> groups;
    for (const Row* row : rows) {
        if (!row->directory) {
            groups[{row->action, parentOf(row->treePath)}].push_back(row);
            continue;
        }
        if (!m_asked.emptyFolders)
            continue; // made only as the way to a file copied into it
        // A folder that cannot be made counts as failed and is named, and the remaining rows still
        // go on.
        try {
            ensureFolder(targetRoot(row->action), row->treePath);
        } catch (const std::runtime_error& failure) {
            ++m_summary.failed;
            failed(rowPathOf(row->treePath) + ": " + failure.what());
        }
    }
    for (const auto& [key, files] : groups)
        copyGroup(key.first, key.second, files);
}

void Runner::copyGroup(CompareAction action, const std::string& parent, const std::vector<const Row*>& files)
{
    if (m_hooks.stopRequested())
        throw WorkStopped();
    std::uint64_t groupBytes = 0;
    for (const Row* row : files)
        groupBytes += row->size;
    // Puts back the hooks that both action objects had on entry whenever this function leaves,
    // whether by return or by exception, so later work never reports through this group's
    // progress.
    struct Restored
    {
        FileActions& actions;
        RemoteActions& remote;
        WorkHooks savedActions;
        WorkHooks savedRemote;
        ~Restored()
        {
            actions.setHooks(savedActions);
            remote.setHooks(savedRemote);
        }
    } restored{m_actions, m_remote, m_actions.hooks(), m_remote.hooks()};
    // The group's progress within the sync's.
    WorkHooks hooks = m_hooks;
    // Maps the group's progress onto the whole sync. Files done are capped at the group's count.
    // Bytes are the group's fraction of its own total, scaled to the group's source bytes.
    // Example: with 5000 bytes done before, a 1000-byte group reporting 300 of 600 gives share 0.5
    // and 5500 bytes.
    hooks.progress = [this, parent, groupBytes, filesBefore = m_filesDone, bytesBefore = m_bytesDone,
                      count = files.size()](const TransferProgress& part) {
        TransferProgress shown;
        shown.filesTotal = m_filesTotal;
        shown.bytesTotal = m_bytesTotal;
        shown.filesDone = filesBefore + std::min<std::uint64_t>(part.filesDone, count);
        // A download counts its bytes twice (fetched, then written): the part's share of its total.
        const double share = part.bytesTotal == 0
                                 ? 0
                                 : static_cast<double>(part.bytesDone) / static_cast<double>(part.bytesTotal);
        shown.bytesDone = bytesBefore + static_cast<std::uint64_t>(share * static_cast<double>(groupBytes));
        shown.bytesPerSecond = part.bytesPerSecond;
        shown.currentFile =
            part.currentFile.empty() ? std::string() : joinedTreePath(parent, part.currentFile);
        m_hooks.progress(shown);
    };
    m_actions.setHooks(hooks);
    m_remote.setHooks(hooks);

    const AnyLocation target = locationBelow(targetRoot(action), parent);
    FolderJob::Asked asked{{}, target, true, m_asked.choice, false};
    for (const Row* row : files)
        asked.sources.push_back(locationBelow(sourceRoot(action), row->treePath));
    try {
        // Making the target folder inside the try means that a failure there counts every file of
        // the group as failed, under one text that names the target.
        ensureFolder(targetRoot(action), parent);
        const Answer answer =
            FolderJob(m_actions, m_remote, m_bounds).run(asked, "Copy into " + describe(target));
        if (answer.summary) {
            const JobSummary& part = *answer.summary;
            m_summary.copied += part.copied;
            m_summary.identical += part.identical;
            m_summary.skipped += part.skipped;
            m_summary.refused += part.refused;
            m_summary.failed += part.failed;
            m_summary.leftOut += part.leftOut;
            m_summary.conflicts += part.conflicts;
            // Conflicts are named as row paths from the sync's top, up to
            // TransferPlan::FirstConflictsKept in all.
            for (const std::string& conflict : part.firstConflicts) {
                if (m_summary.firstConflicts.size() < TransferPlan::FirstConflictsKept)
                    m_summary.firstConflicts.push_back(rowPathOf(joinedTreePath(parent, conflict)));
            }
        }
        if (answer.outcome != Outcome::Done && answer.messageBox)
            failed(answer.messageBox->text);
    } catch (const std::runtime_error& failure) {
        m_summary.failed += files.size();
        failed("Copy into " + describe(target) + " failed: " + failure.what());
    }
    // The done counters advance whatever the group's outcome, so the next group's progress starts
    // after this group's files and bytes.
    m_filesDone += files.size();
    m_bytesDone += groupBytes;
}

bool Runner::emptyFolder(const AnyLocation& folder)
{
    if (const auto* local = std::get_if<NodeLocation>(&folder))
        return local->tree->listUnfollowed(local->inTree(), 1).empty();
    const ListedDirectory listed = m_remote.list(std::get<RemoteLocation>(folder), m_bounds);
    // A remote folder counts as empty only when its listing shows nothing, left nothing out and
    // skipped no long names.
    return listed.entries.empty() && listed.leftOut == 0 && listed.longNames == 0;
}

void Runner::remove()
{
    // Files first; then folders, the deepest first, each only once nothing stays in it.
    std::vector<const Row*> rows;
    for (const Row& row : m_deletions)
        rows.push_back(&row);
    // Files keep their order and come first. Folders follow in descending path order, which puts
    // "a/b" before "a", so each folder is tried only after any folder under it that is also to go.
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) {
        if (a->directory != b->directory)
            return !a->directory;
        return a->directory && a->treePath > b->treePath;
    });
    for (const Row* row : rows) {
        if (m_hooks.stopRequested())
            throw WorkStopped();
        const AnyLocation entry = locationBelow(sourceRoot(row->action), row->treePath);
        try {
            // A folder that still holds anything is kept and reported, not removed with its
            // contents.
            if (row->directory && !emptyFolder(entry))
                throw RequestFailure("the folder is not empty and stays");
            if (const auto* local = std::get_if<NodeLocation>(&entry))
                m_actions.remove(*local);
            else
                m_remote.remove(std::get<RemoteLocation>(entry));
            ++m_deleted;
        } catch (const std::runtime_error& failure) {
            ++m_summary.failed;
            failed(rowPathOf(row->treePath) + ": " + failure.what());
        }
    }
}

Answer Runner::run()
{
    // check must run first, because copy and remove act only on the rows it set aside. Copies run
    // before deletions.
    check();
    copy();
    remove();
    Answer answer;
    answer.summary = m_summary;
    // Any changed, failed, refused or conflicting row, or any named failure, makes the sync fail
    // in part.
    const bool inPart = m_summary.changed + m_summary.failed + m_summary.refused + m_summary.conflicts != 0 ||
                        !m_failures.empty();
    // A full success with nothing left out returns only the summary, with no message box.
    if (!inPart && m_summary.leftOut == 0)
        return answer;
    // Example: subject "Sync" with 3 copied, 1 deleted and changed rows "a" and "b" gives "Sync
    // failed in part: 3 files copied, 1 deleted, 2 rows left as they changed since the compare (a,
    // b); compare the folders again", followed by the job counts and a period.
    std::string text = m_subject + (inPart ? " failed in part: " : " finished: ") +
                       std::to_string(m_summary.copied) + (m_summary.copied == 1 ? " file" : " files") +
                       " copied, " + std::to_string(m_deleted) + " deleted";
    if (m_summary.changed != 0) {
        std::string names;
        for (const std::string& name : m_summary.firstChanged)
            names += (names.empty() ? "" : ", ") + name;
        if (m_summary.changed > m_summary.firstChanged.size())
            names += ", …";
        text += ", " + std::to_string(m_summary.changed) +
                (m_summary.changed == 1 ? " row left as it changed" : " rows left as they changed") +
                " since the compare (" + names + "); compare the folders again";
    }
    text += jobCountsText(m_summary) + ".";
    for (const std::string& failure : m_failures)
        text += " " + failure + (failure.ends_with(".") ? "" : ".");
    answer.outcome = inPart ? Outcome::Failed : Outcome::Done;
    answer.messageBox = MessageBox{text, inPart ? StopStyle : InformationStyle, "MOX engine"};
    return answer;
}

} // namespace

std::shared_ptr<const ComparedRows> comparedRowsFor(databank::Data& data, const std::string& compareFile,
                                                    const protocol::Request& request)
{
    const std::optional<protocol::CompareResult> result = protocol::readCompareResult(data, compareFile);
    // A request without a from node uses the to node for both sides, and a missing path is taken
    // as empty.
    const std::string toNode = request.toName.value_or("");
    if (!result ||
        !sameFolder(result->leftNode, result->leftPath, request.fromName.value_or(toNode),
                    request.fromPath.value_or("")) ||
        !sameFolder(result->rightNode, result->rightPath, toNode, request.toPath.value_or("")))
        throw RequestFailure(NotCompared);
    // Only rows that the request names are kept, keyed by folded case. A named row absent from the
    // compare is found missing by check and counted as changed.
    std::set<std::string> named;
    for (const auto& [action, path] : request.syncRows)
        named.insert(basics::foldedCase(path));
    auto rows = std::make_shared<ComparedRows>();
    for (const protocol::CompareRow& row : result->rows) {
        std::string key = basics::foldedCase(row.path);
        if (named.count(key) != 0)
            rows->emplace(std::move(key), row);
    }
    return rows;
}

bool rowStillAsCompared(CompareAction action, const protocol::CompareRow& recorded,
                        const std::optional<CompareSide>& leftNow, const std::optional<CompareSide>& rightNow)
{
    // A copy needs its source recorded as present and both sides unchanged, so a target that has
    // appeared, vanished or changed since the compare stops the copy. A deletion needs only the
    // side it deletes to be recorded as present and unchanged. Nothing never passes.
    switch (action) {
    case CompareAction::CopyRight:
        return recorded.left.present && sameSide(recorded.left, leftNow) &&
               sameSide(recorded.right, rightNow);
    case CompareAction::CopyLeft:
        return recorded.right.present && sameSide(recorded.right, rightNow) &&
               sameSide(recorded.left, leftNow);
    case CompareAction::DeleteRight:
        return recorded.right.present && sameSide(recorded.right, rightNow);
    case CompareAction::DeleteLeft:
        return recorded.left.present && sameSide(recorded.left, leftNow);
    case CompareAction::Nothing:
        break;
    }
    return false;
}

SyncJob::SyncJob(FileActions& actions, RemoteActions& remote, ListingBounds bounds)
    : m_actions(actions), m_remote(remote), m_bounds(bounds)
{
}

Answer SyncJob::run(const Asked& asked, const std::string& subject)
{
    // A fresh Runner is made for each run, so its counts and totals start at zero every time.
    return Runner(m_actions, m_remote, m_bounds, asked, subject).run();
}

} // namespace engine

#include "engine/transfer_plan.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "basics/name_match.h"
#include "basics/text_bounds.h"
#include "basics/utf8_text.h"
#include "engine/partial_files.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"
#include "protocol/listable_name.h"

namespace engine {

namespace {

// Whether a name can go through a listing and a request unchanged: a remote end could carry no
// other, and a copy would reach some other file or none.
bool carriedName(std::string_view name)
{
    return name.size() <= protocol::MaxNameBytes && basics::isUtf8(name) && protocol::isListableName(name);
}

// The walk of one local folder: each folder listed beneath the tree's handle without following a
// link on its way, so a folder swapped for a link after its parent was listed fails to list rather
// than lead elsewhere.
class LocalWalk
{
  public:
    LocalWalk(platform::ConfinedTree& tree, const std::string& shownPath, const ListingBounds& bounds,
              const std::function<bool()>& stopRequested, bool recursive)
        : m_tree(tree), m_shownPath(shownPath), m_bounds(bounds), m_stopRequested(stopRequested),
          m_recursive(recursive)
    {
    }

    // Adds what the folder at path (relative below the walk's top, depth levels down) holds.
    void walk(const platform::ConfinedTree::Path& path, const std::string& relative, int depth)
    {
        if (m_stopRequested && m_stopRequested())
            throw WorkStopped();
        // One more than the bound tells that there are more, without reading them all.
        const std::size_t room = m_bounds.maxEntries - std::min(m_seen, m_bounds.maxEntries);
        std::vector<platform::TreeEntry> entries =
            m_tree.listUnfollowed(path, room == SIZE_MAX ? SIZE_MAX : room + 1);
        m_seen += entries.size();
        if (m_seen > m_bounds.maxEntries)
            throw RequestFailure("the folder " + m_shownPath + " holds more than " +
                                 basics::countText(m_bounds.maxEntries) +
                                 " entries, more than a job takes; nothing was done");
        if (!entries.empty() && depth >= platform::MaxRemovalDepth)
            throw RequestFailure("the folder " + m_shownPath + " holds folders deeper than " +
                                 std::to_string(platform::MaxRemovalDepth) +
                                 " levels, more than a job takes; nothing was done");
        // The directory's own order changes from one file system to the next.
        std::sort(entries.begin(), entries.end(),
                  [](const platform::TreeEntry& a, const platform::TreeEntry& b) { return a.name < b.name; });
        for (const platform::TreeEntry& entry : entries) {
            if (PartialFiles::isPartialName(entry.name))
                continue; // the engine's own, of a copy under way or cut short
            if (entry.isLink) {
                ++m_walked.linksLeftOut;
                continue;
            }
            if (entry.type == platform::EntryType::Other) {
                ++m_walked.otherLeftOut;
                continue;
            }
            if (!carriedName(entry.name)) {
                ++m_walked.namesLeftOut;
                continue;
            }
            const bool isDirectory = entry.type == platform::EntryType::Directory;
            m_walked.items.push_back(
                {joinedTreePath(relative, entry.name), isDirectory, isDirectory ? 0 : entry.stat.length,
                 entry.stat.modifiedSeconds,
                 // Windows tells no bits (0): the access control list decides there.
                 entry.stat.permissions != 0 ? std::optional(entry.stat.permissions) : std::nullopt});
            if (isDirectory && m_recursive)
                walkInto(path, entry.name, depth);
        }
    }

    WalkedTree taken() { return std::move(m_walked); }

  private:
    // Walks the folder just added as the last item; one swapped for a link since its parent was
    // listed is taken back and counted as the link it is now, one gone meanwhile taken back.
    void walkInto(const platform::ConfinedTree::Path& parent, const std::string& name, int depth)
    {
        platform::ConfinedTree::Path path = parent;
        path.push_back(name);
        const std::string relative = m_walked.items.back().path;
        try {
            walk(path, relative, depth + 1);
        } catch (const platform::Failure& failure) {
            if (failure.kind() != platform::FailureKind::LeadsOutside &&
                failure.kind() != platform::FailureKind::NotFound)
                throw;
            // Its listing failed before anything of it was added.
            m_walked.items.pop_back();
            if (failure.kind() == platform::FailureKind::LeadsOutside)
                ++m_walked.linksLeftOut;
        }
    }

    platform::ConfinedTree& m_tree;
    const std::string& m_shownPath;
    const ListingBounds& m_bounds;
    const std::function<bool()>& m_stopRequested;
    bool m_recursive;
    std::size_t m_seen = 0; // entries read in all
    WalkedTree m_walked;
};

// Where a remote path first has a component no listing carries: its index, and whether it is to be
// counted (the engine's own partial names are left out silently). Nothing when all are carried.
struct RefusedComponent
{
    std::size_t index = 0;
    bool counted = true;
};

std::optional<RefusedComponent> refusedComponent(const std::vector<std::string>& components, bool nameLost)
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& name = components[i];
        if (PartialFiles::isPartialName(name))
            return RefusedComponent{i, false};
        // "." and ".." would name another folder; an empty component is no name.
        if (name.empty() || name == "." || name == ".." || !carriedName(name))
            return RefusedComponent{i, true};
    }
    // A lost name is the entry's own: whatever stood above it came through.
    if (nameLost)
        return RefusedComponent{components.size() - 1, true};
    return std::nullopt;
}

std::string joinedUpTo(const std::vector<std::string>& components, std::size_t last)
{
    std::string path;
    for (std::size_t i = 0; i <= last; ++i)
        path = joinedTreePath(path, components[i]);
    return path;
}

} // namespace

std::vector<std::string> treePathComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        components.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return components;
        start = end + 1;
    }
}

std::string joinedTreePath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return name.empty() ? folder : folder + "/" + name;
}

WalkedTree walkLocalTree(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                         const std::string& shownPath, const ListingBounds& bounds,
                         const std::function<bool()>& stopRequested, bool recursive)
{
    LocalWalk walk(tree, shownPath, bounds, stopRequested, recursive);
    try {
        const auto found = tree.find(directory);
        if (!found)
            throw RequestFailure("the folder " + shownPath + " does not exist");
        if (found->type != platform::EntryType::Directory)
            throw RequestFailure(shownPath + " is no folder");
        walk.walk(directory, {}, 0);
    } catch (const platform::Failure& failure) {
        if (failure.kind() != platform::FailureKind::LeadsOutside)
            throw;
        throw RequestFailure("the folder " + shownPath +
                             " is a symbolic link or lies under one, which a folder's copy does not follow");
    }
    return walk.taken();
}

WalkedTree remoteTree(std::vector<ListingEntry> listed)
{
    WalkedTree walked;
    // What was left out, by the path of its refused component: a folder refused is counted once,
    // whichever of it or what it holds comes first.
    std::set<std::string> refused;
    std::vector<std::pair<std::vector<std::string>, TreeItem>> kept;
    for (ListingEntry& entry : listed) {
        std::vector<std::string> components = treePathComponents(entry.name);
        if (const auto bad = refusedComponent(components, entry.nameLost)) {
            if (bad->counted && refused.insert(joinedUpTo(components, bad->index)).second)
                ++walked.namesLeftOut;
            continue;
        }
        kept.emplace_back(std::move(components), TreeItem{std::move(entry.name), entry.isDirectory,
                                                          entry.isDirectory ? 0 : entry.size,
                                                          entry.modifiedSeconds, entry.permissions});
    }
    // A listing comes in any order; by components a folder comes before everything it holds.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    walked.items.reserve(kept.size());
    for (auto& pathAndItem : kept)
        walked.items.push_back(std::move(pathAndItem.second));
    return walked;
}

namespace {

// The target's items as a plan looks them up: by exact path first, then (where the target ignores
// case) the first of the same path regardless of case, as the tree finds a name's case on disk.
class TargetIndex
{
  public:
    TargetIndex(const std::vector<TreeItem>& target, bool ignoresCase) : m_ignoresCase(ignoresCase)
    {
        for (std::size_t i = 0; i < target.size(); ++i) {
            m_exact.emplace(target[i].path, i);
            if (ignoresCase)
                m_folded.emplace(basics::foldedCase(target[i].path), i);
        }
    }

    std::optional<std::size_t> find(const std::string& path) const
    {
        if (const auto exact = m_exact.find(path); exact != m_exact.end())
            return exact->second;
        if (m_ignoresCase) {
            if (const auto folded = m_folded.find(basics::foldedCase(path)); folded != m_folded.end())
                return folded->second;
        }
        return std::nullopt;
    }

    // The key under which the target takes a path: two sources of one key write the same entry.
    std::string key(const std::string& path) const { return m_ignoresCase ? basics::foldedCase(path) : path; }

  private:
    bool m_ignoresCase;
    std::unordered_map<std::string, std::size_t> m_exact;
    std::unordered_map<std::string, std::size_t> m_folded;
};

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TransferPlan makePlan(const std::vector<TreeItem>& source, const std::vector<TreeItem>& target,
                      protocol::OverwriteChoice choice, bool targetIgnoresCase)
{
    using protocol::OverwriteChoice;
    const TargetIndex index(target, targetIgnoresCase);
    std::vector<bool> matched(target.size(), false);
    std::set<std::string> takenKeys;
    // The plan's item of each source folder, by its source path.
    std::unordered_map<std::string, std::size_t> folders;
    TransferPlan plan;
    plan.items.reserve(source.size());

    const auto conflict = [&](PlannedItem& item) {
        ++plan.conflicts;
        if (plan.firstConflicts.size() < TransferPlan::FirstConflictsKept)
            plan.firstConflicts.push_back(item.source->path);
        if (item.kind == PlanKind::Clash) {
            item.step = PlanStep::Leave;
            if (choice == OverwriteChoice::Refuse)
                plan.refusedWhole = true;
            else
                ++plan.refused;
            return;
        }
        const bool replace =
            choice == OverwriteChoice::Replace ||
            (choice == OverwriteChoice::Older && item.target->modifiedSeconds < item.source->modifiedSeconds);
        if (choice == OverwriteChoice::Refuse)
            plan.refusedWhole = true;
        else if (!replace)
            ++plan.skipped;
        item.step = replace ? PlanStep::Replace : PlanStep::Leave;
    };

    for (const TreeItem& from : source) {
        PlannedItem item;
        item.source = from;
        const auto parent = folders.find(parentOf(from.path));
        const bool underClash = parent != folders.end() && plan.items[parent->second].kind == PlanKind::Clash;
        const bool secondOfKey = !takenKeys.insert(index.key(from.path)).second;
        const std::optional<std::size_t> standing = index.find(from.path);
        if (standing && !secondOfKey) {
            matched[*standing] = true;
            item.target = target[*standing];
            item.targetPath = item.target->path;
        } else {
            item.targetPath = parent != folders.end()
                                  ? joinedTreePath(plan.items[parent->second].targetPath, nameOf(from.path))
                                  : from.path;
        }

        if (underClash || secondOfKey || (item.target && item.target->isDirectory != from.isDirectory)) {
            item.kind = PlanKind::Clash;
            conflict(item);
        } else if (!item.target) {
            item.kind = PlanKind::New;
            item.step = PlanStep::Copy;
        } else if (from.isDirectory) {
            item.kind = PlanKind::Identical; // merged: what it holds is planned item by item
        } else if (item.target->size == from.size && item.target->modifiedSeconds == from.modifiedSeconds) {
            item.kind = PlanKind::Identical;
            ++plan.identical;
        } else {
            item.kind = PlanKind::Differs;
            conflict(item);
        }
        if (!from.isDirectory && item.step != PlanStep::Leave) {
            ++plan.filesToCopy;
            plan.bytesToCopy += from.size;
        }
        if (from.isDirectory)
            folders.emplace(from.path, plan.items.size());
        plan.items.push_back(std::move(item));
    }

    for (std::size_t i = 0; i < target.size(); ++i) {
        if (matched[i])
            continue;
        PlannedItem item;
        item.kind = PlanKind::TargetOnly;
        item.target = target[i];
        item.targetPath = target[i].path;
        plan.items.push_back(std::move(item));
    }
    return plan;
}

} // namespace engine

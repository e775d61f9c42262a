#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/directory_listing.h"
#include "protocol/request.h"

namespace platform {
class ConfinedTree;
}

namespace engine {

// One file or folder of a job's tree, by its path below the top of its side (components joined by
// "/": "a/b.txt").
struct TreeItem
{
    std::string path;
    bool isDirectory = false;
    std::uint64_t size = 0; // 0 for folders
    std::int64_t modifiedSeconds = 0;
    std::optional<std::uint32_t> permissions; // where the side tells them

    bool operator==(const TreeItem&) const = default;
};

// A TreeItem's path split into its components ("a/b.txt" -> {"a", "b.txt"}), and the path of name in a
// folder (either may be empty: the other is the path).
std::vector<std::string> treePathComponents(const std::string& path);
std::string joinedTreePath(const std::string& folder, const std::string& name);

// What a walk of one side found: its files and folders (each folder before what it holds) and what
// it left out, counted.
struct WalkedTree
{
    std::vector<TreeItem> items;
    std::size_t linksLeftOut = 0; // symbolic links inside: never followed, never copied
    std::size_t namesLeftOut = 0; // names a listing cannot carry: not listable, over MaxNameBytes, lost
    std::size_t otherLeftOut = 0; // devices, FIFOs, sockets

    std::size_t leftOut() const { return linksLeftOut + namesLeftOut + otherLeftOut; }
};

// Every file and folder beneath directory of a local drive's tree, each folder opened beneath its
// parent's handle and no link followed (links are counted, not shown); without recursive, only what
// directory itself holds. Asks stopRequested between folders (WorkStopped). Throws RequestFailure
// naming shownPath when directory is no folder, when the tree holds more entries than bounds take, or
// lies deeper than platform::ConfinedTree's removal depth.
WalkedTree walkLocalTree(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                         const std::string& shownPath, const ListingBounds& bounds,
                         const std::function<bool()>& stopRequested, bool recursive = true);

// A remote side as RemoteLink::listTree gives it (names are paths below its top), with the names a
// listing cannot carry left out and counted as walkLocalTree counts them (a folder left out takes what
// it holds along), and "\" in a name (no Windows path can name it) among them.
WalkedTree remoteTree(std::vector<ListingEntry> listed);

// What the plan found for one path.
enum class PlanKind {
    New,        // nothing stands at the target
    Identical,  // a file of the same size and modification time stands there; or a folder, which
                // is merged: what it holds is planned item by item
    Differs,    // a file of another size or time stands there
    TargetOnly, // only the target has it
    Clash       // a file where a folder is to go or the other way round, or a second source of a name
                // the target takes for the same (names differing only in case on a side that ignores case)
};

// What the job does with it.
enum class PlanStep {
    Copy,    // a new file copied, a new folder made
    Replace, // the target replaced
    Leave    // nothing: identical, skipped, refused or on the target only
};

struct PlannedItem
{
    PlanKind kind = PlanKind::New;
    PlanStep step = PlanStep::Leave;
    std::optional<TreeItem> source; // absent for TargetOnly
    std::optional<TreeItem> target; // what stands at the target, if anything
    // The path below the target's top the step writes: the target's own case where something stands
    // there, else the source's name below its folder's target path (the source's path at the top).
    std::string targetPath;
};

struct TransferPlan
{
    std::vector<PlannedItem> items; // sources in their order (folders before what they hold), then TargetOnly
    std::uint64_t filesToCopy = 0;  // Copy and Replace steps of files
    std::uint64_t bytesToCopy = 0;
    std::size_t identical = 0;      // files left as identical
    std::size_t skipped = 0;        // differing files left as the choice says (Skip, Older)
    std::size_t refused = 0;        // clashes left under Yes, Skip or Older
    std::size_t conflicts = 0;      // Differs and Clash items
    std::vector<std::string> firstConflicts; // the first FirstConflictsKept conflicts' source paths

    // Whether the job stops before writing: it has conflicts and no choice for them.
    bool refusedWhole = false;

    static constexpr std::size_t FirstConflictsKept = 10;
};

// Sorts every source item against what stands at the target: source and target hold paths below the
// same top (a job's several sources under their own names). On a target that ignores case (a local
// drive) names match regardless of case. Folders that stand on both sides are merged (Leave), a
// folder missing at the target is made (Copy). A Differs item is replaced under Yes, left under Skip,
// replaced under Older only when the target's time is older than the source's, and under No makes
// the whole job refused; a Clash is never replaced: under No it refuses the job, else it is left and
// counted refused, and so is everything beneath a folder left as a Clash (it has nowhere to go).
TransferPlan makePlan(const std::vector<TreeItem>& source, const std::vector<TreeItem>& target,
                      protocol::OverwriteChoice choice, bool targetIgnoresCase);

} // namespace engine

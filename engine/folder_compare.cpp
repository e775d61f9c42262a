/*
 * Compares two folders, each on a local drive (walked through its confined tree) or on a remote
 * machine (listed over the link), and gives the paired rows as a CompareResult. run first checks
 * that each side exists and is a folder. A remote side is listed on a second thread while this
 * thread walks the other side, and the stop is asked after each listing. The two listings then go
 * to pairTrees. When contents are asked and both sides are local, pairTrees also gets a callback
 * that compares two files' bytes block by block.
 */
#include "engine/folder_compare.h"

#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "basics/text_bounds.h"
#include "engine/compare_pairing.h"
#include "engine/file_actions.h"
#include "engine/request_failure.h"
#include "engine/transfer_plan.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"

namespace engine {

namespace {

// The path of a walked item within its side's tree.
platform::ConfinedTree::Path inTree(const NodeLocation& top, const TreeItem& item)
{
    // Starts from the side's top within its tree and appends each component of the item's slash
    // path, so "sub/a.txt" under the top adds "sub" and then "a.txt".
    platform::ConfinedTree::Path path = top.inTree();
    for (std::string& component : treePathComponents(item.path))
        path.push_back(std::move(component));
    return path;
}

} // namespace

FolderCompare::FolderCompare(RemoteActions& remote, ListingBounds bounds, WorkHooks hooks)
    : m_remote(remote), m_bounds(bounds), m_hooks(std::move(hooks))
{
}

protocol::CompareResult FolderCompare::run(const Asked& asked)
{
    // A local side is checked and walked through its tree, with the bounds and the stop check
    // handed to the walk. A remote side is checked with stat and then listed flat or recursively
    // as asked; a RemoteFailure from the link becomes a failure in words naming the machine.
    const auto walk = [&](const AnyLocation& at) {
        if (const auto* local = std::get_if<NodeLocation>(&at)) {
            const auto entry = local->tree->find(local->inTree());
            if (!entry)
                throw RequestFailure("the folder " + describe(*local) + " does not exist");
            if (entry->type != platform::EntryType::Directory)
                throw RequestFailure(describe(*local) + " is no folder");
            return walkLocalTree(*local->tree, local->inTree(), describe(*local), m_bounds,
                                 m_hooks.stopRequested, asked.recursive);
        }
        const RemoteLocation& remote = std::get<RemoteLocation>(at);
        RemoteLink& link = m_remote.link();
        const std::string top = remote.remotePath.text();
        WalkedTree walked;
        try {
            const auto entry = link.stat(remote.machine, top);
            if (!entry)
                throw RequestFailure("the folder " + describe(remote) + " does not exist");
            if (!entry->isDirectory)
                throw RequestFailure(describe(remote) + " is no folder");
            walked = remoteTree(asked.recursive ? link.listTree(remote.machine, top)
                                                : link.list(remote.machine, top));
        } catch (const RemoteFailure& failure) {
            throw inWords(remote.machine, failure);
        }
        // A remote listing is counted only once it has fully arrived. For example, with maxEntries
        // 1000, a listing of 1001 items is refused.
        if (walked.items.size() > m_bounds.maxEntries)
            throw RequestFailure("the folder " + describe(remote) + " holds more than " +
                                 basics::countText(m_bounds.maxEntries) +
                                 " entries, more than a compare takes");
        return walked;
    };
    // A remote side is listed by its machine while this thread walks the other side: the two
    // listings overlap. Only this thread asks the stop.
    const bool rightAway = std::holds_alternative<RemoteLocation>(asked.right);
    const AnyLocation& away = rightAway ? asked.right : asked.left;
    const AnyLocation& here = rightAway ? asked.left : asked.right;
    std::future<WalkedTree> awayListed;
    if (std::holds_alternative<RemoteLocation>(away))
        awayListed = std::async(std::launch::async, [&] { return walk(away); });
    WalkedTree hereWalked = walk(here);
    // The stop is asked only on this thread; the second thread only waits on the remote listing.
    if (m_hooks.stopRequested())
        throw WorkStopped();
    // get rethrows any failure the remote listing raised on its thread.
    WalkedTree awayWalked = awayListed.valid() ? awayListed.get() : walk(away);
    if (m_hooks.stopRequested())
        throw WorkStopped();
    // Puts the two walks back in left and right order whichever side was away.
    const WalkedTree left = std::move(rightAway ? hereWalked : awayWalked);
    const WalkedTree right = std::move(rightAway ? awayWalked : hereWalked);

    const auto* localLeft = std::get_if<NodeLocation>(&asked.left);
    const auto* localRight = std::get_if<NodeLocation>(&asked.right);
    // Stays empty unless contents are asked and both sides are local, since only local files can
    // be opened here.
    SameBytes sameBytes;
    if (asked.contents && localLeft && localRight) {
        // The two block buffers are allocated once per run and shared through a shared_ptr, so
        // every copy of the std::function reuses them rather than allocating two blocks per pair.
        sameBytes = [&, buffers = std::make_shared<std::pair<std::string, std::string>>(
                            std::string(BlockSize, '\0'), std::string(BlockSize, '\0'))](
                        const TreeItem& a, const TreeItem& b) -> std::optional<bool> {
            const auto readerA = localLeft->tree->openToRead(inTree(*localLeft, a));
            const auto readerB = localRight->tree->openToRead(inTree(*localRight, b));
            auto& [blockA, blockB] = *buffers;
            for (;;) {
                if (m_hooks.stopRequested())
                    throw WorkStopped();
                const std::size_t gotA = readerA->read(blockA.data(), BlockSize);
                const std::size_t gotB = readerB->read(blockB.data(), BlockSize);
                // Differing read counts or differing bytes end the compare as unequal. For
                // example, two 3 MiB files give three full blocks and then 0 and 0 reads, which
                // gives true.
                if (gotA != gotB || blockA.compare(0, gotA, blockB, 0, gotB) != 0)
                    return false;
                if (gotA == 0)
                    return true;
            }
        };
    }
    // The contents flag uses the same condition that set sameBytes, so the result tells whether
    // bytes were actually compared. leftOut adds up what both walks left out.
    protocol::CompareResult result{asked.leftNode,
                                   asked.leftPath,
                                   asked.rightNode,
                                   asked.rightPath,
                                   asked.recursive,
                                   asked.contents && localLeft && localRight,
                                   left.leftOut() + right.leftOut(),
                                   {}};
    result.rows = pairTrees(left.items, right.items, sameBytes);
    return result;
}

} // namespace engine

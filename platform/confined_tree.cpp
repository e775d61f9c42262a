/*
 * The host-independent parts of ConfinedTree: the case-resolving walk, a listing gathered into a
 * vector, paths as failures show them, and the tally of what removeTree left.
 */
#include "platform/confined_tree.h"

#include "platform/failure.h"

namespace platform {

ConfinedTree::Path
foundCaseOf(const ConfinedTree::Path& path,
            const std::function<std::optional<std::string>(const ConfinedTree::Path& directory,
                                                           const std::string& name)>& nameOnDisk)
{
    // Each lookup is handed the prefix already resolved, so parents are searched by their case on
    // disk.
    ConfinedTree::Path found;
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::optional<std::string> name = nameOnDisk(found, path[i]);
        if (!name) {
            // Nothing beneath a missing entry can be looked up, so the rest keeps its given case:
            // {"Data","x"} with only DATA found gives {"DATA","x"}.
            found.insert(found.end(), path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
            return found;
        }
        found.push_back(std::move(*name));
    }
    return found;
}

std::vector<TreeEntry> ConfinedTree::listAtMost(const Path& directory, std::size_t atMost)
{
    std::vector<TreeEntry> entries;
    listEachAtMost(directory, atMost, [&entries](TreeEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

std::string shownTreePath(const std::string& shownRoot, const ConfinedTree::Path& path)
{
    std::string text = shownRoot;
    // Root "C:" and {"a","b"} give "C:\a\b"; the empty path gives "C:\".
    for (const std::string& component : path)
        text += "\\" + component;
    return path.empty() ? text + "\\" : text;
}

void EntriesLeft::add(const std::string& shownPath, const std::string& reason)
{
    // Every entry is counted, but only the first is kept for the message.
    if (count++ == 0)
        first = shownPath + ": " + reason;
}

void EntriesLeft::throwIfAny(const std::string& shownDirectory) const
{
    if (count == 0)
        return;
    // Two entries give "2 entries could not be deleted, the first C:\d\x: Permission denied".
    throw Failure(FailureKind::Io, "Cannot delete " + shownDirectory + " whole: " + std::to_string(count) +
                                       (count == 1 ? " entry" : " entries") +
                                       " could not be deleted, the first " + first);
}

} // namespace platform

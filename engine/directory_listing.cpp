#include "engine/directory_listing.h"

#include <algorithm>
#include <cstdint>

#include "basics/name_match.h"
#include "basics/text_bounds.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "protocol/listable_name.h"

namespace engine {

namespace {

// Whether a comes before b in the order of their upper-cased bytes; compared in place, since a
// copy of every name for the sort would hold a large listing twice.
bool beforeIgnoringCase(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t at = 0; at < common; ++at) {
        const auto left = static_cast<unsigned char>(databank::upperAscii(a[at]));
        const auto right = static_cast<unsigned char>(databank::upperAscii(b[at]));
        if (left != right)
            return left < right;
    }
    return a.size() < b.size();
}

// Sorts by name regardless of case; names equal but for case keep a fixed order.
void sortByName(std::vector<ListingEntry>::iterator begin, std::vector<ListingEntry>::iterator end)
{
    std::sort(begin, end, [](const ListingEntry& a, const ListingEntry& b) {
        if (beforeIgnoringCase(a.name, b.name))
            return true;
        return !beforeIgnoringCase(b.name, a.name) && a.name < b.name;
    });
}

void requireWithinBounds(std::size_t entries, const std::string& shownPath, const ListingBounds& bounds)
{
    if (entries > bounds.maxEntries)
        throw RequestFailure("the directory " + shownPath + " holds more than " +
                             basics::countText(bounds.maxEntries) +
                             " entries, more than a listing takes; nothing was listed");
}

} // namespace

ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath, const ListingBounds& bounds)
{
    const auto found = tree.find(directory);
    if (!found || found->type != platform::EntryType::Directory)
        throw RequestFailure("the directory " + shownPath + " does not exist");

    // One more than the bound tells that there are more, without reading them all.
    std::vector<platform::TreeEntry> read =
        tree.listAtMost(directory, bounds.maxEntries == SIZE_MAX ? SIZE_MAX : bounds.maxEntries + 1);
    requireWithinBounds(read.size(), shownPath, bounds);
    std::vector<ListingEntry> entries;
    entries.reserve(read.size());
    for (platform::TreeEntry& entry : read) {
        if (entry.type == platform::EntryType::Other)
            continue;
        const bool isDirectory = entry.type == platform::EntryType::Directory;
        // A listing shows no permission bits; a copy takes them from the file itself.
        entries.push_back({std::move(entry.name), isDirectory, isDirectory ? 0 : entry.stat.length,
                           entry.stat.modifiedSeconds, std::nullopt});
    }
    return arrangeListing(std::move(entries), shownPath, bounds);
}

ListedDirectory arrangeListing(std::vector<ListingEntry> entries, const std::string& shownPath,
                               const ListingBounds& bounds)
{
    requireWithinBounds(entries.size(), shownPath, bounds);
    ListedDirectory listed;
    // Entries are kept in place: those left out are overwritten by the ones after them.
    auto kept = entries.begin();
    for (ListingEntry& entry : entries) {
        if (entry.name.size() > protocol::MaxNameBytes) {
            ++listed.longNames;
            continue;
        }
        if (basics::isHiddenName(entry.name))
            continue;
        if (entry.nameLost || !protocol::isListableName(entry.name)) {
            ++listed.leftOut;
            continue;
        }
        if (entry.isDirectory)
            entry.size = 0;
        if (&*kept != &entry)
            *kept = std::move(entry);
        ++kept;
    }
    entries.erase(kept, entries.end());
    listed.entries = std::move(entries);
    const auto firstFile = std::stable_partition(listed.entries.begin(), listed.entries.end(),
                                                 [](const ListingEntry& entry) { return entry.isDirectory; });
    sortByName(listed.entries.begin(), firstFile);
    sortByName(firstFile, listed.entries.end());
    return listed;
}

} // namespace engine

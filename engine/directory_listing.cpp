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

// Whether a listing shows entry (a directory's size made 0); counts in listed those left out for
// their names.
bool shownIn(ListingEntry& entry, ListedDirectory& listed)
{
    if (entry.name.size() > protocol::MaxNameBytes) {
        ++listed.longNames;
        return false;
    }
    if (basics::isHiddenName(entry.name))
        return false;
    if (entry.nameLost || !protocol::isListableName(entry.name)) {
        ++listed.leftOut;
        return false;
    }
    if (entry.isDirectory)
        entry.size = 0;
    return true;
}

// Directories first, then files, each group sorted by name. The sort decides every order, so the
// split need not keep one: a stable one would take a buffer as large as the listing.
void putInOrder(std::vector<ListingEntry>& entries)
{
    const auto firstFile = std::partition(entries.begin(), entries.end(),
                                          [](const ListingEntry& entry) { return entry.isDirectory; });
    sortByName(entries.begin(), firstFile);
    sortByName(firstFile, entries.end());
}

} // namespace

ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath, const ListingBounds& bounds)
{
    const auto found = tree.find(directory);
    if (!found || found->type != platform::EntryType::Directory)
        throw RequestFailure("the directory " + shownPath + " does not exist");

    // Each entry is kept as it is read, and only if shown: the directory is held once, as the
    // listing's entries. One more than the bound tells that there are more, without reading them all.
    ListedDirectory listed;
    std::size_t read = 0;
    tree.listEachAtMost(directory, bounds.maxEntries == SIZE_MAX ? SIZE_MAX : bounds.maxEntries + 1,
                        [&](platform::TreeEntry&& entry) {
                            ++read;
                            if (entry.type == platform::EntryType::Other)
                                return;
                            const bool isDirectory = entry.type == platform::EntryType::Directory;
                            // A listing shows no permission bits; a copy takes them from the file itself.
                            ListingEntry shown{std::move(entry.name), isDirectory,
                                               isDirectory ? 0 : entry.stat.length,
                                               entry.stat.modifiedSeconds, std::nullopt};
                            if (shownIn(shown, listed))
                                listed.entries.push_back(std::move(shown));
                        });
    requireWithinBounds(read, shownPath, bounds);
    putInOrder(listed.entries);
    return listed;
}

ListedDirectory arrangeListing(std::vector<ListingEntry> entries, const std::string& shownPath,
                               const ListingBounds& bounds)
{
    requireWithinBounds(entries.size(), shownPath, bounds);
    ListedDirectory listed;
    // Entries are kept in place: those left out are overwritten by the ones after them.
    auto kept = entries.begin();
    for (ListingEntry& entry : entries) {
        if (!shownIn(entry, listed))
            continue;
        if (&*kept != &entry)
            *kept = std::move(entry);
        ++kept;
    }
    entries.erase(kept, entries.end());
    listed.entries = std::move(entries);
    putInOrder(listed.entries);
    return listed;
}

} // namespace engine

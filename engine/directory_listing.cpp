#include "engine/directory_listing.h"

#include <algorithm>

#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/name_match.h"
#include "protocol/listable_name.h"

namespace engine {

namespace {

// Sorts by name regardless of case; names equal but for case keep a fixed order.
void sortByName(std::vector<ListingEntry>::iterator begin, std::vector<ListingEntry>::iterator end)
{
    std::vector<std::pair<std::string, ListingEntry>> keyed;
    for (auto entry = begin; entry != end; ++entry)
        keyed.emplace_back(databank::upperCase(entry->name), std::move(*entry));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    for (auto& [key, entry] : keyed)
        *begin++ = std::move(entry);
}

// Adds the entry unless a listing leaves it out: hidden entries, other kinds of file than
// directories and regular ones, and names that may not be listed (counted).
void addEntry(ListedDirectory& listed, const platform::TreeEntry& entry)
{
    if (platform::isHiddenName(entry.name) || entry.type == platform::EntryType::Other)
        return;
    if (!protocol::isListableName(entry.name)) {
        ++listed.leftOut;
        return;
    }
    const bool isDirectory = entry.type == platform::EntryType::Directory;
    listed.entries.push_back(
        {entry.name, isDirectory, isDirectory ? 0 : entry.stat.length, entry.stat.modifiedSeconds});
}

} // namespace

ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath)
{
    const auto found = tree.find(directory);
    if (!found || found->type != platform::EntryType::Directory)
        throw RequestFailure("the directory " + shownPath + " does not exist");

    ListedDirectory listed;
    std::vector<ListingEntry>& entries = listed.entries;
    for (const platform::TreeEntry& entry : tree.list(directory))
        addEntry(listed, entry);
    const auto firstFile = std::stable_partition(entries.begin(), entries.end(),
                                                 [](const ListingEntry& entry) { return entry.isDirectory; });
    sortByName(entries.begin(), firstFile);
    sortByName(firstFile, entries.end());
    return listed;
}

} // namespace engine

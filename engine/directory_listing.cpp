#include "engine/directory_listing.h"

#include <algorithm>

#include "basics/name_match.h"
#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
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

} // namespace

ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath)
{
    const auto found = tree.find(directory);
    if (!found || found->type != platform::EntryType::Directory)
        throw RequestFailure("the directory " + shownPath + " does not exist");

    std::vector<ListingEntry> entries;
    for (const platform::TreeEntry& entry : tree.list(directory)) {
        if (entry.type == platform::EntryType::Other)
            continue;
        const bool isDirectory = entry.type == platform::EntryType::Directory;
        // A listing shows no permission bits; a copy takes them from the file itself.
        entries.push_back({entry.name, isDirectory, isDirectory ? 0 : entry.stat.length,
                           entry.stat.modifiedSeconds, std::nullopt});
    }
    return arrangeListing(std::move(entries));
}

ListedDirectory arrangeListing(std::vector<ListingEntry> entries)
{
    ListedDirectory listed;
    for (ListingEntry& entry : entries) {
        if (basics::isHiddenName(entry.name))
            continue;
        if (entry.nameLost || !protocol::isListableName(entry.name)) {
            ++listed.leftOut;
            continue;
        }
        if (entry.isDirectory)
            entry.size = 0;
        listed.entries.push_back(std::move(entry));
    }
    const auto firstFile = std::stable_partition(listed.entries.begin(), listed.entries.end(),
                                                 [](const ListingEntry& entry) { return entry.isDirectory; });
    sortByName(listed.entries.begin(), firstFile);
    sortByName(firstFile, listed.entries.end());
    return listed;
}

} // namespace engine

#include "engine/directory_listing.h"

#include <algorithm>

#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/failure.h"
#include "platform/file_system.h"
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

// Adds the entry unless its name may not be listed or it vanished since the directory was read.
void addEntry(platform::FileSystem& files, ListedDirectory& listed, const platform::WindowsPath& directory,
              std::string name, bool isDirectory)
{
    if (!protocol::isListableName(name)) {
        ++listed.leftOut;
        return;
    }
    const auto stat = platform::absentIfNotFound([&] { return files.stat((directory / name).text()); });
    if (!stat)
        return;
    listed.entries.push_back(
        {std::move(name), isDirectory, isDirectory ? 0 : stat->length, stat->modifiedSeconds});
}

} // namespace

ListedDirectory listDirectory(platform::FileSystem& files, const platform::WindowsPath& directory,
                              const std::string& shownPath)
{
    if (!files.isDirectory(directory.text()))
        throw RequestFailure("the directory " + shownPath + " does not exist");

    ListedDirectory listed;
    std::vector<ListingEntry>& entries = listed.entries;
    for (std::string& name : files.listDirectories(directory.text()))
        addEntry(files, listed, directory, std::move(name), true);
    const std::size_t directoryCount = entries.size();
    for (std::string& name : files.listFiles((directory / "*").text()))
        addEntry(files, listed, directory, std::move(name), false);
    sortByName(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(directoryCount));
    sortByName(entries.begin() + static_cast<std::ptrdiff_t>(directoryCount), entries.end());
    return listed;
}

} // namespace engine

#include "engine/directory_listing.h"

#include <algorithm>

#include "databank/text.h"
#include "engine/request_failure.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace engine {

namespace {

bool fitsOneLine(const std::string& name)
{
    return name.find_first_of("\r\n") == std::string::npos;
}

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

// Adds the entry unless it vanished since the directory was read.
void addEntry(platform::FileSystem& files, std::vector<ListingEntry>& entries,
              const platform::WindowsPath& directory, std::string name, bool isDirectory)
{
    if (!fitsOneLine(name))
        return;
    const auto stat = platform::absentIfNotFound([&] { return files.stat((directory / name).text()); });
    if (!stat)
        return;
    entries.push_back({std::move(name), isDirectory, isDirectory ? 0 : stat->length, stat->modifiedSeconds});
}

} // namespace

std::vector<ListingEntry> listDirectory(platform::FileSystem& files, const platform::WindowsPath& directory,
                                        const std::string& shownPath)
{
    if (!files.isDirectory(directory.text()))
        throw RequestFailure("the directory " + shownPath + " does not exist");

    std::vector<ListingEntry> entries;
    for (std::string& name : files.listDirectories(directory.text()))
        addEntry(files, entries, directory, std::move(name), true);
    const std::size_t directoryCount = entries.size();
    for (std::string& name : files.listFiles((directory / "*").text()))
        addEntry(files, entries, directory, std::move(name), false);
    sortByName(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(directoryCount));
    sortByName(entries.begin() + static_cast<std::ptrdiff_t>(directoryCount), entries.end());
    return entries;
}

} // namespace engine

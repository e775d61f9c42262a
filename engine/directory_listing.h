#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basics/windows_path.h"

namespace platform {
class ConfinedTree;
}

namespace engine {

struct ListingEntry
{
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0; // 0 for directories
    std::int64_t modifiedSeconds = 0;
    // The permission bits (0777 at most) where the listing tells them; rclone 1.60 tells none of an
    // SFTP machine's files.
    std::optional<std::uint32_t> permissions;
    // The transport could not give the name's bytes (it gave another name in their place): the
    // entry is counted as left out, never shown under a name that is not its own.
    bool nameLost = false;
};

struct ListedDirectory
{
    std::vector<ListingEntry> entries;
    // Entries whose names may not be listed (protocol::isListableName) or were lost on the way.
    std::size_t leftOut = 0;
};

// The entries of a directory of a tree as a listing answer shows them: directories first, then
// regular files, each group sorted by name regardless of case; hidden entries, other kinds of file,
// links leading out of the tree and names that may not be listed left out. Throws RequestFailure
// when the path is no directory.
ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath);

// Entries of a directory (directories and regular files, from any source) arranged as a listing
// answer shows them: hidden names, names that may not be listed and names lost on the way left out
// (the latter two counted), directories first, then files, each group sorted by name regardless of
// case.
ListedDirectory arrangeListing(std::vector<ListingEntry> entries);

} // namespace engine

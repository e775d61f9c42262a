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
};

struct ListedDirectory
{
    std::vector<ListingEntry> entries;
    std::size_t leftOut = 0; // entries whose names may not be listed (protocol::isListableName)
};

// The entries of a directory of a tree as a listing answer shows them: directories first, then
// regular files, each group sorted by name regardless of case; hidden entries, other kinds of file,
// links leading out of the tree and names that may not be listed left out. Throws RequestFailure
// when the path is no directory.
ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath);

// Entries of a directory (directories and regular files, from any source) arranged as a listing
// answer shows them: hidden names and names that may not be listed left out (the latter counted),
// directories first, then files, each group sorted by name regardless of case.
ListedDirectory arrangeListing(std::vector<ListingEntry> entries);

} // namespace engine

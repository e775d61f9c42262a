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

// What a listing takes at most. A directory over the bound is refused in words rather than held:
// the engine and the window each hold a listing whole.
struct ListingBounds
{
    std::size_t maxEntries = 1'000'000;
};

struct ListedDirectory
{
    std::vector<ListingEntry> entries;
    // Entries whose names may not be listed (protocol::isListableName) or were lost on the way.
    std::size_t leftOut = 0;
    std::size_t longNames = 0; // entries whose names are longer than protocol::MaxNameBytes
};

// The entries of a directory of a tree as a listing answer shows them: directories first, then
// regular files, each group sorted by name regardless of case; hidden entries, other kinds of file,
// links leading out of the tree and names that may not be listed left out. Throws RequestFailure
// when the path is no directory, and when it holds more entries than bounds take (shownPath names
// it in both messages).
ListedDirectory listDirectory(platform::ConfinedTree& tree, const std::vector<std::string>& directory,
                              const std::string& shownPath, const ListingBounds& bounds);

// Entries of a directory (directories and regular files, from any source) arranged as a listing
// answer shows them: hidden names, names that may not be listed, names lost on the way and names
// longer than protocol::MaxNameBytes left out (all but the hidden ones counted), directories first,
// then files, each group sorted by name regardless of case. Throws RequestFailure, naming shownPath,
// for more entries than bounds take.
ListedDirectory arrangeListing(std::vector<ListingEntry> entries, const std::string& shownPath,
                               const ListingBounds& bounds);

} // namespace engine

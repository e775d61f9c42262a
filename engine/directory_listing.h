#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_path.h"

namespace platform {
class FileSystem;
}

namespace engine {

struct ListingEntry
{
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0; // 0 for directories
    std::int64_t modifiedSeconds = 0;
};

// The entries of a directory (a Windows path) as a listing answer shows them: directories first,
// then files, each group sorted by name regardless of case; hidden entries left out. Names holding
// CR or LF are left out too, since no databank line could carry them. Throws RequestFailure when
// the path is no directory.
std::vector<ListingEntry> listDirectory(platform::FileSystem& files, const platform::WindowsPath& directory,
                                        const std::string& shownPath);

} // namespace engine

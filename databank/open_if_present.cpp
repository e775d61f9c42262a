/*
 * Opens a databank for reading, or gives nothing when nothing stands at its path.
 */
#include "databank/open_if_present.h"

#include "platform/failure.h"

namespace databank {

std::unique_ptr<platform::File> openIfPresent(platform::FileSystem& files, const std::string& path)
{
    if (path.empty() || !files.exists(path))
        return nullptr;
    try {
        return files.open(path, platform::OpenMode::Read);
    } catch (const platform::Failure& failure) {
        // Failures other than NotFound reach the caller.
        if (failure.kind() != platform::FailureKind::NotFound)
            throw;
        return nullptr;
    }
}

} // namespace databank

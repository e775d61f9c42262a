/*
 * Looks up a local file through platform::FileSystem, treating a directory as no file:
 * localFileStat refuses one with InvalidArgument, and localFileExists turns that and NotFound into
 * false while letting any other failure through.
 */
#include "window/local_file.h"

#include "platform/failure.h"

namespace window {

platform::FileStat localFileStat(platform::FileSystem& files, const std::string& path)
{
    if (files.isDirectory(path))
        throw platform::Failure(platform::FailureKind::InvalidArgument, "Not a file: " + path);
    return files.stat(path);
}

bool localFileExists(platform::FileSystem& files, const std::string& path)
{
    try {
        localFileStat(files, path);
        return true;
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::NotFound ||
            failure.kind() == platform::FailureKind::InvalidArgument)
            return false;
        throw;
    }
}

} // namespace window

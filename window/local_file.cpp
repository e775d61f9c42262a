#include "window/local_file.h"

#include "platform/failure.h"

namespace window {

platform::FileStat localFileStat(platform::FileSystem& files, const std::string& path)
{
    if (files.isDirectory(path))
        throw platform::Failure(platform::FailureKind::InvalidArgument, "Not a file: " + path);
    return files.stat(path);
}

} // namespace window

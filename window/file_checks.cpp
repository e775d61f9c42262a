#include "window/file_checks.h"

#include <algorithm>

#include "databank/text.h"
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

bool nameClash(const std::vector<std::string>& names, const std::string& text)
{
    const std::string upperText = databank::upperCase(text);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return upperText.find(databank::upperCase(name)) != std::string::npos;
    });
}

} // namespace window

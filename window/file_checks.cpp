/*
 * Answers the file commands' questions about a local path by classifying it with localPlace.
 * localFileStat turns every standing but a plain file into a Failure of a fitting kind,
 * localFileExists turns NotFound and InvalidArgument failures into false, and nameClash tests
 * names as case-insensitive substrings.
 */
#include "window/file_checks.h"

#include <algorithm>

#include "databank/text.h"
#include "platform/failure.h"
#include "window/local_files.h"

namespace window {

platform::FileStat localFileStat(const platform::Services& services, const std::string& path)
{
    const LocalPlace place = localPlace(services, path);
    switch (place.standing) {
    case Standing::Nothing:
        throw platform::Failure(platform::FailureKind::NotFound,
                                "Cannot read the attributes of " + path + ": no such file");
    case Standing::Directory:
        throw platform::Failure(platform::FailureKind::InvalidArgument, "Not a file: " + path);
    case Standing::Link:
        throw platform::Failure(platform::FailureKind::LeadsOutside,
                                path + " is a symbolic link, which the local commands do not follow");
    case Standing::File:
        break;
    }
    // Only a File standing reaches this point.
    return place.entry->stat;
}

bool localFileExists(const platform::Services& services, const std::string& path)
{
    try {
        const Standing standing = localPlace(services, path).standing;
        // A link counts as present even though localFileStat refuses it, since a copy would
        // replace it; a directory gives false.
        return standing == Standing::File || standing == Standing::Link;
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::NotFound ||
            failure.kind() == platform::FailureKind::InvalidArgument)
            return false;
        // Other kinds, such as a drive that is not ready, are thrown on, because whether a file
        // stands there cannot be told.
        throw;
    }
}

bool nameClash(const std::vector<std::string>& names, const std::string& text)
{
    const std::string upperText = databank::upperCase(text);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        // Every name is upper-cased on each comparison. An empty name is found in any text and so
        // always clashes; an empty list never does.
        return upperText.find(databank::upperCase(name)) != std::string::npos;
    });
}

} // namespace window

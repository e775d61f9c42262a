#include "tools/place_check.h"

#include "basics/slash_path.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "platform/failure.h"

namespace tools {

namespace {

// The folder of a databank in the form the user gave it.
std::string shownFolder(const NamedDatabank& databank, const std::string& folder)
{
    if (!databank.hostForm)
        return folder;
    return basics::HostPath(databank.given).parent().text();
}

// Why the databank's folder cannot take it (missing, or no folder); nothing when it can.
std::optional<std::string> folderProblem(platform::FileSystem& files, const NamedDatabank& databank)
{
    const std::string folder = basics::WindowsPath(databank.path).parent().text();
    if (files.isDirectory(folder))
        return std::nullopt;
    const bool somethingElse = platform::absentIfNotFound([&] { files.stat(folder); });
    return somethingElse ? shownFolder(databank, folder) + " is not a folder"
                         : "the folder " + shownFolder(databank, folder) + " does not exist";
}

std::optional<std::string> problemAt(platform::FileSystem& files, const NamedDatabank& databank, NameUse use)
{
    if (databank::Data::namesNoFile(databank.path))
        return "names a folder, not a databank";
    if (files.isDirectory(databank.path))
        return "is a folder, not a databank";
    switch (use) {
    case NameUse::Reads:
        if (files.ordinaryFileStat(databank.path))
            return std::nullopt;
        if (platform::absentIfNotFound([&] { files.stat(databank.path); }))
            return "is no databank: a hidden file, or no regular file";
        return "does not exist";
    case NameUse::Writes:
        if (const auto problem = folderProblem(files, databank))
            return "cannot be written: " + *problem;
        return std::nullopt;
    case NameUse::Removes:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> placeProblem(platform::FileSystem& files, const NamedDatabank& databank,
                                        NameUse use)
{
    try {
        return problemAt(files, databank, use);
    } catch (const platform::Failure& failure) {
        // A drive that is not ready, a folder that may not be looked into: the path is of no use.
        return std::string("cannot be looked at: ") + failure.what();
    }
}

} // namespace tools

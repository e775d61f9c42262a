#include "protocol/default_location.h"

#include <vector>

#include "databank/data.h"
#include "platform/failure.h"
#include "platform/windows_path.h"
#include "protocol/location.h"

namespace protocol {

namespace {

using Lines = std::vector<std::string>;

std::string underRoot(const char* name)
{
    return (platform::WindowsPath(DefaultLocationRoot) / name).text();
}

void createDirectoryIfMissing(platform::FileSystem& files, const std::string& path)
{
    try {
        files.createDirectory(path);
    } catch (const platform::Failure& failure) {
        if (failure.kind() != platform::FailureKind::AlreadyExists)
            throw;
    }
}

// A file of its own beside path for this program's copy: the first free of a few numbered names,
// hidden, so that no listing of the directory (the cluster nodes) ever shows it.
std::unique_ptr<platform::File> openDraft(platform::FileSystem& files, const std::string& path,
                                          std::string& draft)
{
    const platform::WindowsPath target(path);
    for (int number = 1;; ++number) {
        draft = (target.parent() / ("." + target.fileName() + ".new" + std::to_string(number))).text();
        try {
            return files.open(draft, platform::OpenMode::CreateExclusive);
        } catch (const platform::Failure& failure) {
            if (failure.kind() != platform::FailureKind::AlreadyExists || number == 100)
                throw;
        }
    }
}

// Writes a databank whole beside its place and moves it there unless a file stands there already.
void createDatabankIfMissing(platform::FileSystem& files, const std::string& path, const Lines& lines)
{
    if (files.exists(path))
        return;
    std::string draft;
    {
        const std::unique_ptr<platform::File> file = openDraft(files, path, draft);
        try {
            std::string bytes;
            for (const std::string& line : lines)
                bytes += line + "\r\n";
            file->write(bytes);
            file->sync();
        } catch (...) {
            platform::absentIfNotFound([&] { files.remove(draft); });
            throw;
        }
    }
    try {
        files.rename(draft, path);
    } catch (const platform::Failure& failure) {
        platform::absentIfNotFound([&] { files.remove(draft); });
        if (failure.kind() != platform::FailureKind::AlreadyExists)
            throw;
    }
}

std::string entry(const char* key, const std::string& value)
{
    return std::string(key) + "=" + value;
}

} // namespace

bool makeDefaultLocation(platform::FileSystem& files, const std::string& nodeName)
{
    if (files.exists(databank::Data::LocationDatabank))
        return false;

    const std::string input = underRoot("Input");
    const std::string temporary = underRoot("Temp");
    const std::string settings = underRoot("Settings");
    const std::string nodes = underRoot("Nodes");
    createDirectoryIfMissing(files, DefaultLocationRoot);
    for (const std::string& directory : {input, temporary, nodes})
        createDirectoryIfMissing(files, directory);

    createDatabankIfMissing(files, settings, {entry(DescriptionKey, nodeName)});
    createDatabankIfMissing(files, platform::joinText(nodes, "OLMCREATE.DIR"),
                            {"Created=by the first start"});
    createDatabankIfMissing(files, platform::joinText(nodes, "0.0.0.0"), {entry("Node", nodeName)});

    createDatabankIfMissing(
        files, databank::Data::LocationDatabank,
        {entry(location_key::Input, input), entry(location_key::Return, underRoot("Return")),
         entry(location_key::ClusterSettings, settings), entry(location_key::ClusterNodes, nodes),
         entry(location_key::TemporaryPath, temporary)});
    return true;
}

} // namespace protocol

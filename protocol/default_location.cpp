/*
 * Builds the default location on a first start: a root folder with Input, Temp and Nodes
 * directories, a settings databank, two databanks inside Nodes, and last the location databank
 * that names them. Directories already present are reused, and each databank is written only when
 * nothing stands at its path, so a location left half made by an interrupted start is completed
 * rather than overwritten.
 */
#include "protocol/default_location.h"

#include <vector>

#include "basics/windows_path.h"
#include "databank/data.h"
#include "databank/sibling_file.h"
#include "platform/failure.h"
#include "protocol/location.h"

namespace protocol {

namespace {

using Lines = std::vector<std::string>;

std::string underRoot(const char* name)
{
    // Gives the Windows path of name inside DefaultLocationRoot.
    return (basics::WindowsPath(DefaultLocationRoot) / name).text();
}

void createDirectoryIfMissing(platform::FileSystem& files, const std::string& path)
{
    try {
        files.createDirectory(path);
    } catch (const platform::Failure& failure) {
        // Only AlreadyExists is swallowed, so a directory made by another start or an earlier run
        // is reused; any other failure propagates to the caller.
        if (failure.kind() != platform::FailureKind::AlreadyExists)
            throw;
    }
}

// Writes a databank whole beside its place (a hidden file of this program's own) and moves it there
// unless a file stands there already.
void createDatabankIfMissing(platform::FileSystem& files, const platform::Clock& clock,
                             const std::string& path, const Lines& lines)
{
    // An existing file is left as it is, even when its contents differ from lines.
    if (files.exists(path))
        return;
    databank::SiblingFile sibling(files, clock, path);
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    sibling.write(bytes);
    sibling.createDatabank();
}

std::string entry(const char* key, const std::string& value)
{
    return std::string(key) + "=" + value;
}

} // namespace

bool makeDefaultLocation(platform::FileSystem& files, const platform::Clock& clock,
                         const std::string& nodeName)
{
    // This databank is written last, so finding it means an earlier start went through, and
    // nothing is touched.
    if (files.exists(databank::Data::LocationDatabank))
        return false;

    const std::string input = underRoot("Input");
    const std::string temporary = underRoot("Temp");
    const std::string settings = underRoot("Settings");
    const std::string nodes = underRoot("Nodes");
    createDirectoryIfMissing(files, DefaultLocationRoot);
    // Settings is absent here because it names a databank file, not a directory.
    for (const std::string& directory : {input, temporary, nodes})
        createDirectoryIfMissing(files, directory);

    createDatabankIfMissing(files, clock, settings, {entry(DescriptionKey, nodeName)});
    createDatabankIfMissing(files, clock, basics::joinText(nodes, "OLMCREATE.DIR"),
                            {"Created=by the first start"});
    createDatabankIfMissing(files, clock, basics::joinText(nodes, "0.0.0.0"), {entry("Node", nodeName)});

    // Return is only named here; no file is made for it.
    createDatabankIfMissing(
        files, clock, databank::Data::LocationDatabank,
        {entry(location_key::Input, input), entry(location_key::Return, underRoot("Return")),
         entry(location_key::ClusterSettings, settings), entry(location_key::ClusterNodes, nodes),
         entry(location_key::TemporaryPath, temporary)});
    return true;
}

} // namespace protocol

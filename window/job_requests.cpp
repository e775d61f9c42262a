/*
 * Turns selected entries into protocol requests. The first full path goes in fromPath, the rest go
 * in morePaths, and protocol::splitToFit divides the request into the ones returned.
 */
#include "window/job_requests.h"

#include "basics/windows_path.h"

namespace window {

PlacedEntry entryAt(const std::string& path, bool folder)
{
    // Traced: "C:\a\b.txt" splits into folder "C:\a" and name "b.txt"; a path with no separator
    // gives an empty folder.
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return {"", {path, folder}};
    return {path.substr(0, cut), {path.substr(cut + 1), folder}};
}

std::vector<std::string> pathsIn(const std::string& folder, const SourceEntries& sources)
{
    std::vector<std::string> paths;
    paths.reserve(sources.size());
    for (const SourceEntry& source : sources)
        paths.push_back(basics::joinText(folder, source.name));
    return paths;
}

std::vector<protocol::Request> transferJobs(protocol::Action action, const std::string& returnFile,
                                            const JobPlaces& places, const SourceEntries& sources,
                                            protocol::OverwriteChoice overwrite)
{
    // Empty sources give no requests, which also keeps paths.front() from being called on an empty
    // vector.
    if (sources.empty())
        return {};
    std::vector<std::string> paths = pathsIn(places.fromFolder, sources);
    protocol::Request request{.action = action,
                              .returnFile = returnFile,
                              .fromName = places.fromNode,
                              .fromPath = paths.front(),
                              .toName = places.toNode,
                              .toPath = sources.size() == 1
                                            ? basics::joinText(places.toFolder, sources.front().name)
                                            : places.toFolder,
                              .morePaths = std::vector<std::string>(paths.begin() + 1, paths.end()),
                              .overwrite = overwrite};
    return protocol::splitToFit(request);
}

std::vector<protocol::Request> deleteJobs(const std::string& returnFile, const std::string& node,
                                          const std::string& folder, const SourceEntries& sources)
{
    if (sources.empty())
        return {};
    std::vector<std::string> paths = pathsIn(folder, sources);
    protocol::Request request = protocol::deleteRequest(returnFile, node, paths.front());
    // Every path after the first rides in the same delete request before it is split.
    request.morePaths.assign(paths.begin() + 1, paths.end());
    return protocol::splitToFit(request);
}

} // namespace window

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/request.h"

namespace window {

// One entry a command acts on, as a list holds it: the bytes of its name in the folder it lies in,
// and whether it is a folder.
struct SourceEntry
{
    std::string name;
    bool folder = false;

    bool operator==(const SourceEntry&) const = default;
};

using SourceEntries = std::vector<SourceEntry>;

// Where the entries of a job lie and where they go. Folders are texts as their node writes them; a
// name is put after a folder by the textual rule of basics::joinText, so every byte of both stays.
struct JobPlaces
{
    std::optional<std::string> fromNode; // none: the target's node
    std::string fromFolder;
    std::string toNode;
    std::string toFolder;
};

// A copy or move of sources into the folder toFolder, under their own names, as few requests as
// hold them (one job each, protocol::splitToFit): one source names its own place in that folder as
// its target, several name the folder. Nothing for no sources.
std::vector<protocol::Request> transferJobs(protocol::Action action, const std::string& returnFile,
                                            const JobPlaces& places, const SourceEntries& sources,
                                            protocol::OverwriteChoice overwrite);

// The deletion of sources in folder on node, each on its own, in as few requests as hold them.
std::vector<protocol::Request> deleteJobs(const std::string& returnFile, const std::string& node,
                                          const std::string& folder, const SourceEntries& sources);

// An entry with the folder it lies in.
struct PlacedEntry
{
    std::string folder;
    SourceEntry entry;
};

// The entry a path names (a folder or not), split at its last "\" or "/"; the folder is empty when
// the path holds neither.
PlacedEntry entryAt(const std::string& path, bool folder);

// The path of each source in folder.
std::vector<std::string> pathsIn(const std::string& folder, const SourceEntries& sources);

} // namespace window

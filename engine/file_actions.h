#pragma once

#include <string>

#include "engine/node_map.h"
#include "platform/services.h"

namespace engine {

// The file actions of requests, on locations already confined to their nodes. Each throws
// RequestFailure (or platform::Failure for what the system refuses) naming the cause.
class FileActions
{
  public:
    explicit FileActions(platform::Services services);

    platform::FileSystem& files() { return m_services.files; }

    // Copies a file: written under a hidden temporary name beside the target, given the source's
    // modification time and renamed over the target, so a half-copied target is never seen. An
    // existing target is replaced (the user confirmed that).
    void copy(const NodeLocation& from, const NodeLocation& to);
    // Renames (moves) a file, replacing an existing target; a change of letter case alone is made too.
    void rename(const NodeLocation& from, const NodeLocation& to);
    // Deletes a file; directories are refused.
    void remove(const NodeLocation& file);
    // Compares two files by size, modification time and contents; gives the verdict as one line.
    std::string compare(const NodeLocation& a, const NodeLocation& b);

  private:
    // The file's status; refuses directories and missing files.
    platform::FileStat requireFile(const NodeLocation& file);
    // Refuses a target that is a directory or whose directory does not exist.
    void requireTargetPlace(const NodeLocation& target);

    platform::Services m_services;
};

// "C:\a\b.txt on node-a": how messages name a location.
std::string describe(const NodeLocation& location);

} // namespace engine

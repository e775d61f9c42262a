#pragma once

#include <string>

#include "engine/node_map.h"
#include "platform/services.h"

namespace engine {

// Whether a copy or rename may replace a file that stands at its target.
enum class Replace { Never, Allowed };

// The file actions of requests, on locations already confined to their nodes. Each throws
// RequestFailure (or platform::Failure for what the system refuses) naming the cause.
class FileActions
{
  public:
    explicit FileActions(platform::Services services);

    platform::FileSystem& files() { return m_services.files; }

    // Copies a file: written under a hidden temporary name beside the target, given the source's
    // modification time and moved into place, so a half-copied target is never seen. An existing
    // target is replaced only with Replace::Allowed (the user confirmed that); otherwise the copy is
    // refused and nothing changes.
    void copy(const NodeLocation& from, const NodeLocation& to, Replace replace);
    // Renames (moves) a file; an existing target as for copy. A change of letter case alone is always
    // made.
    void rename(const NodeLocation& from, const NodeLocation& to, Replace replace);
    // Deletes a file; directories are refused.
    void remove(const NodeLocation& file);
    // Compares two files by size, modification time and contents; gives the verdict as one line.
    std::string compare(const NodeLocation& a, const NodeLocation& b);

  private:
    // The file's status; refuses directories and missing files.
    platform::FileStat requireFile(const NodeLocation& file);
    // Refuses a target that is a directory or whose directory does not exist.
    void requireTargetPlace(const NodeLocation& target);
    // The last step of a copy or rename. With Replace::Never the move itself refuses an existing
    // target, so no check made before it can be outrun.
    void moveIntoPlace(const std::string& from, const NodeLocation& to, Replace replace);

    platform::Services m_services;
};

// "C:\a\b.txt on node-a": how messages name a location.
std::string describe(const NodeLocation& location);

} // namespace engine

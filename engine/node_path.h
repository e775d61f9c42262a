#pragma once

#include <string>
#include <vector>

namespace engine {

// A path on one of a node's drives, as requests name them: "C:" is the top of drive C, "C:\a\b" a
// path below it. Components keep the case given.
struct NodePath
{
    char drive = 'C';
    std::vector<std::string> components;

    // "C:" for the drive's top, else "C:\a\b" (no trailing backslash).
    std::string text() const;
    bool isDriveTop() const { return components.empty(); }
    // The directory that holds this path; the drive's top holds itself.
    NodePath parent() const;
    // The last component; empty for the drive's top.
    std::string name() const { return components.empty() ? std::string() : components.back(); }
};

// Reads a path from a request: a drive letter and ":", then components separated by "\" or "/";
// empty and "." components are dropped. Refuses (RequestFailure) a path that names no drive (an
// absolute host path such as /etc or \etc among them), a ".." component, and names holding ":",
// "*", "?" or control characters, so that a path can never climb out of its drive or be taken as a
// pattern.
NodePath parseNodePath(const std::string& text);

} // namespace engine

#pragma once

#include <string>

#include "basics/windows_path.h"

namespace engine {

// Reads a path on one of a node's drives from a request: a drive letter and ":", then components
// separated by "\" or "/"; empty and "." components are dropped, and the path is taken from the
// drive's root ("C:" and "C:data" are "C:\" and "C:\data"). Components keep the case given. Refuses
// (RequestFailure) a path that names no drive (an absolute host path such as /etc or \etc among
// them), a ".." component, and names holding ":", "*", "?" or control characters, so that a path
// can never climb out of its drive or be taken as a pattern; and a name longer than
// protocol::MaxNameBytes.
basics::WindowsPath parseNodePath(const std::string& text);

// How requests and the return databank write a node path: "C:" for a drive's top, else "C:\a\b".
std::string nodePathText(const basics::WindowsPath& path);

} // namespace engine

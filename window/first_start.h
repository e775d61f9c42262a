#pragma once

#include "platform/services.h"

namespace databank {
class Data;
}

namespace window {

// Runs before the window is made. When the prefix holds no location databank, makes the default
// location (see protocol::makeDefaultLocation) with this machine's name for the local node, and makes
// the user's home directory current, so that the local pane of a first start opens there rather than
// wherever the desktop started the program. Throws platform::Failure when the location cannot be made.
void prepareFirstStart(platform::Services services);

// Refuses to start on an input directory, or a folder holding it, that another user may write (see
// protocol::refuseSharedEngineFolders): requests and answers pass there. Throws platform::Failure
// saying why; a location that names no input directory passes (the window then reports that itself).
void refuseSharedPlaces(databank::Data& data);

} // namespace window

#pragma once

#include <string>

#include "platform/drive_map.h"
#include "platform/environment.h"

namespace platform {

// The user's own directories, in Windows form through the drive map (Z: maps the host's "/" in every
// new prefix). Variables are read through environment, so tests can set them.

// The directory for application's state: $XDG_STATE_HOME/application when that variable holds an
// absolute path, else $HOME/.local/state/application; on Windows %LOCALAPPDATA%\application, else
// %USERPROFILE%\AppData\Local\application. Made, with its parents, through the drive map's
// look-ups when missing. Throws Failure (NotFound when neither variable names a directory, or no
// drive holds it).
std::string userStateDirectory(const Environment& environment, const DriveMap& drives,
                               const std::string& application);

// $HOME (on Windows %USERPROFILE%). Throws Failure(NotFound) when it is unset or no drive holds it.
std::string userHomeDirectory(const Environment& environment, const DriveMap& drives);

} // namespace platform

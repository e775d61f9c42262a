/*
 * Ends a directory with one backslash; an empty directory gives "\" alone.
 */
#include "window/windows_path.h"

namespace window {

std::string withTrailingBackslash(const std::string& directory)
{
    if (!directory.empty() && directory.back() == '\\')
        return directory;
    return directory + "\\";
}

} // namespace window

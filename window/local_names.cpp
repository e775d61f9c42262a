/*
 * Decides which local names the lists show (none holding a backslash) and, for a path, words why
 * the engine cannot take it.
 */
#include "window/local_names.h"

#include "basics/windows_path.h"
#include "protocol/listable_name.h"

namespace window {

bool shownLocally(std::string_view name)
{
    return name.find('\\') == std::string_view::npos;
}

std::optional<std::string> whyNotSendable(const std::string& localPath)
{
    const basics::WindowsPath path(localPath);
    for (const std::string& name : path.components()) {
        // Components are checked in order, so only the first that whyNotListable rejects is named.
        if (const std::optional<std::string> why = protocol::whyNotListable(name))
            return "The name \"" + name + "\" " + *why + ", which a request to the engine cannot carry.";
    }
    return std::nullopt;
}

} // namespace window

/*
 * Tells whether any listed name occurs inside a text, ignoring case, by upper-casing both sides.
 */
#include "window/name_clash.h"

#include <algorithm>

#include "databank/text.h"

namespace window {

bool nameClash(const std::vector<std::string>& names, const std::string& text)
{
    // The text is upper-cased once, and each name is upper-cased as it is tried; the search stops
    // at the first hit.
    const std::string upperText = databank::upperCase(text);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return upperText.find(databank::upperCase(name)) != std::string::npos;
    });
}

} // namespace window

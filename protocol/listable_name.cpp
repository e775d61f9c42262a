/*
 * Checks a name against the listing rules and gives the first reason it fails, tested in a fixed
 * order; isListableName is whyNotListable giving nothing.
 */
#include "protocol/listable_name.h"

#include <algorithm>

#include "databank/text.h"

namespace protocol {

namespace {

bool isControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Refuses 0x00 to 0x1F and DEL; bytes above 0x7F pass.
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool isListableName(std::string_view name)
{
    return !whyNotListable(name);
}

std::optional<std::string> whyNotListable(std::string_view name)
{
    if (databank::blanksTrimmed(name).empty())
        return name.empty() ? "is empty" : "holds blanks alone";
    if (name.front() == ' ')
        return "starts with a blank";
    if (name.back() == ' ')
        return "ends with a blank";
    if (name.back() == '=')
        return "ends with \"=\"";
    if (std::any_of(name.begin(), name.end(), isControlCharacter))
        return "holds a control character";
    // Only the first forbidden character is named: "a/b:c" gives holds "/".
    if (const std::size_t at = name.find_first_of("\\/:*?\"<>|"); at != std::string_view::npos)
        return "holds \"" + std::string(1, name[at]) + "\"";
    return std::nullopt;
}

} // namespace protocol

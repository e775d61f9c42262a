#include "protocol/listable_name.h"

#include <algorithm>

#include "databank/text.h"

namespace protocol {

namespace {

bool isControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool isListableName(std::string_view name)
{
    if (databank::blanksTrimmed(name).size() != name.size() || name.empty())
        return false;
    if (name.back() == '=')
        return false;
    if (std::any_of(name.begin(), name.end(), isControlCharacter))
        return false;
    return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

} // namespace protocol

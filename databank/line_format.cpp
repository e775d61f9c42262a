/*
 * Splits a databank line at its first "=" into a key and a value, each trimmed of blanks.
 */
#include <string>

#include "databank/data.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

std::string Data::KeyOfLine(const std::string& line)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "no key in a line without \"=\": " + line);
    return trimBlanks(std::string_view(line).substr(0, equals));
}

std::string Data::ValueOfLine(const std::string& line)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return trimBlanks(line);
    return trimBlanks(std::string_view(line).substr(equals + 1));
}

} // namespace databank

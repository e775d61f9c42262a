/*
 * Reads a node file's lines into a map from drive letter to host directory, keeping the first
 * non-empty value met for each letter.
 */
#include "engine/node_file.h"

#include <cctype>

#include "databank/data.h"
#include "databank/text.h"

namespace engine {

std::map<char, std::string> driveRootsOf(const std::vector<std::string>& nodeFileLines)
{
    std::map<char, std::string> roots;
    for (const std::string& line : nodeFileLines) {
        if (line.find('=') == std::string::npos)
            continue;
        const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
        // The key must be exactly "DRIVE " plus one letter once upper-cased: "drive d" becomes
        // "DRIVE D", seven characters, and is stored under 'D'.
        if (key.size() != 7 || !key.starts_with("DRIVE ") ||
            !std::isalpha(static_cast<unsigned char>(key[6])))
            continue;
        const std::string value = databank::Data::ValueOfLine(line);
        if (!value.empty() && !roots.contains(key[6]))
            roots[key[6]] = value;
    }
    return roots;
}

} // namespace engine

/*
 * Reads every line of the named databank into a list in file order; a name whose file does not
 * open gives an empty list.
 */
#include "databank/data.h"
#include "databank/open_if_present.h"

namespace databank {

std::vector<std::string> Data::ReadLines(const std::string& name)
{
    std::vector<std::string> lines;
    const std::unique_ptr<platform::File> file = openIfPresent(m_services.files, ResolvePath(name));
    if (file == nullptr)
        return lines;
    std::string line;
    while (file->readLine(line))
        lines.push_back(line);
    return lines;
}

} // namespace databank

/*
 * Lists, in file order, the key and trimmed value of each databank line holding an "=", and gives
 * an empty list when the name resolves to no existing file.
 */
#include "databank/data.h"

namespace databank {

std::vector<LineEntry> Data::Entries(const std::string& name)
{
    std::vector<LineEntry> entries;
    const std::string path = ResolvePath(name);
    auto& files = m_services.files;
    if (path.empty() || !files.exists(path))
        return entries;
    auto file = files.open(path, platform::OpenMode::Read);
    std::string line;
    while (file->readLine(line)) {
        if (line.find('=') == std::string::npos)
            continue;
        LineEntry entry{KeyOfLine(line), ValueOfLine(line)};
        // Lines such as "key=" or "key=   " are left out.
        if (!entry.Value.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace databank

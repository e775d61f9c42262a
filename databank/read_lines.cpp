#include <memory>

#include "databank/data.h"
#include "platform/failure.h"

namespace databank {

std::vector<std::string> Data::ReadLines(const std::string& name)
{
    std::vector<std::string> lines;
    const std::string path = ResolvePath(name);
    if (path.empty() || !m_services.files.exists(path))
        return lines;
    std::unique_ptr<platform::File> file;
    try {
        file = m_services.files.open(path, platform::OpenMode::Read);
    } catch (const platform::Failure& failure) {
        // Gone since the listing: it holds no lines, as for Query.
        if (failure.kind() == platform::FailureKind::NotFound)
            return lines;
        throw;
    }
    std::string line;
    while (file->readLine(line))
        lines.push_back(line);
    return lines;
}

} // namespace databank

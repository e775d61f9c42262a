#include "databank/parsed_file_cache.h"

#include <algorithm>

#include "databank/data.h"
#include "databank/text.h"

namespace databank {

ParsedFile::ParsedFile(platform::File& file)
{
    std::string line;
    while (file.readLine(line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // The first entry of a key is the one a scan from the start would stop at.
        const auto [slot, added] =
            m_firstValues.try_emplace(upperCase(trimBlanks(std::string_view(line).substr(0, equals))));
        if (added)
            slot->second = Data::ValueOfLine(line);
    }
}

std::optional<std::string> ParsedFile::valueOf(const std::string& key) const
{
    const auto found = m_firstValues.find(upperCase(trimBlanks(key)));
    if (found == m_firstValues.end())
        return std::nullopt;
    return found->second;
}

const ParsedFile* ParsedFileCache::find(const std::string& path, const FileStamp& stamp) const
{
    for (const Kept& kept : m_files) {
        if (kept.path == path && kept.stamp == stamp)
            return kept.parsed.get();
    }
    return nullptr;
}

const ParsedFile& ParsedFileCache::keep(const std::string& path, const FileStamp& stamp, platform::File& file)
{
    auto parsed = std::make_unique<ParsedFile>(file);
    std::erase_if(m_files, [&path](const Kept& kept) { return kept.path == path; });
    if (m_files.size() == capacity)
        m_files.erase(m_files.begin());
    m_files.push_back({path, stamp, std::move(parsed)});
    return *m_files.back().parsed;
}

void ParsedFileCache::forget(const std::string& text)
{
    std::erase_if(m_files, [&text](const Kept& kept) { return upperCase(trimBlanks(kept.path)) == text; });
}

} // namespace databank

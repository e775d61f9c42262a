/*
 * Removes every entry of a databank whose key holds the prefix, by rewriting the file under its
 * swap file, then traces the file numbers of the rewrite.
 */
#include <string>

#include "databank/data.h"
#include "databank/text.h"

namespace databank {

void Data::RemoveAllSerials(const std::string& name, const std::string& prefix)
{
    const std::string path = ResolvePath(name);
    const std::string wanted = upperCase(trimBlanks(prefix));
    // Lines without "=" are not entries and stay; the trimmed prefix is found anywhere in the key
    // ignoring case, so an empty prefix removes every entry.
    const auto keep = [&wanted](const std::string& line) {
        return line.find('=') == std::string::npos ||
               upperCase(KeyOfLine(line)).find(wanted) == std::string::npos;
    };
    const auto numbers = path.empty() || !m_services.files.exists(path)
                             ? std::nullopt
                             : rewriteUnderSwap(path, keep, std::string());
    if (!m_tracingOn)
        return;
    // No numbers: the file was absent before the rewrite or was gone once the swap was held.
    if (!numbers) {
        TraceLog("Database " + name + " serial " + " RemoveAllSerials [" + prefix + "] DATABANK NOT FOUND!!");
        return;
    }
    TraceLog("Database " + name + " serial " + std::to_string(numbers->newFile) + " RemoveAllSerials [" +
             prefix + "]");
    TraceLog("Swap serial " + std::to_string(numbers->swapFile) + " RemoveAllSerials");
}

} // namespace databank

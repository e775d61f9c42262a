#include "databank/data.h"
#include "platform/failure.h"

namespace databank {

void Data::RewriteLines(const std::string& name, const std::function<bool(const std::string&)>& keepLine,
                        const std::vector<std::string>& newLines)
{
    std::string block;
    for (const std::string& line : newLines) {
        if (line.find_first_of("\r\n") != std::string::npos)
            throw platform::Failure(platform::FailureKind::InvalidArgument,
                                    "A line break inside a new line: " + line);
        if (!block.empty())
            block += "\r\n";
        block += line;
    }
    const std::string path = ResolvePath(name);
    if (path.empty() || path.ends_with('\\'))
        return;
    // The block goes in as the rewrite's last line: its inner line ends make it the new lines.
    rewriteUnderSwap(path, keepLine, block);
}

} // namespace databank

#include "protocol/engine_files.h"

#include <algorithm>
#include <cctype>

#include "basics/windows_path.h"

namespace protocol {

std::string besideInputDirectory(const std::string& inputDirectory, std::string_view name)
{
    return (basics::WindowsPath(inputDirectory).parent() / name).text();
}

bool isRequestName(const std::string& name)
{
    return !name.empty() && name.front() != '0' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace protocol

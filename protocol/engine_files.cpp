#include "protocol/engine_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "basics/windows_path.h"

namespace protocol {

std::string besideInputDirectory(const std::string& inputDirectory, std::string_view name)
{
    return (basics::WindowsPath(inputDirectory).parent() / name).text();
}

namespace {

constexpr std::string_view LockIdentityWord = "mox-engine ";

} // namespace

std::string engineLockIdentity(std::int64_t processId)
{
    return std::string(LockIdentityWord) + std::to_string(processId) + "\r\n";
}

std::optional<std::int64_t> engineOfLockIdentity(const std::string& firstLine)
{
    if (!firstLine.starts_with(LockIdentityWord))
        return std::nullopt;
    const char* first = firstLine.data() + LockIdentityWord.size();
    const char* last = firstLine.data() + firstLine.size();
    std::int64_t processId = 0;
    const auto [end, error] = std::from_chars(first, last, processId);
    if (error != std::errc() || end != last || end == first || processId <= 0)
        return std::nullopt;
    return processId;
}

bool isRequestName(const std::string& name)
{
    return !name.empty() && name.front() != '0' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace protocol

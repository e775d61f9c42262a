#include "engine/request_spool.h"

#include <algorithm>

#include "platform/failure.h"
#include "protocol/engine_files.h"

namespace engine {

namespace {

bool numericallyBefore(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

RequestSpool::RequestSpool(platform::FileSystem& files, basics::WindowsPath inputDirectory,
                           basics::WindowsPath rejectedDirectory)
    : m_files(files), m_inputDirectory(std::move(inputDirectory)),
      m_rejectedDirectory(std::move(rejectedDirectory))
{
}

std::string RequestSpool::pathOf(const std::string& number) const
{
    return (m_inputDirectory / number).text();
}

std::vector<std::string> RequestSpool::waiting() const
{
    std::vector<std::string> numbers;
    for (std::string& name : m_files.listFiles(pathOf("*"))) {
        if (protocol::isRequestName(name))
            numbers.push_back(std::move(name));
    }
    std::sort(numbers.begin(), numbers.end(), numericallyBefore);
    return numbers;
}

std::optional<platform::FileStat> RequestSpool::statOf(const std::string& number) const
{
    try {
        return m_files.ordinaryFileStat(pathOf(number));
    } catch (const platform::Failure&) {
        return std::nullopt;
    }
}

std::string RequestSpool::reject(const std::string& number)
{
    const std::string directory = m_rejectedDirectory.text();
    if (!m_files.isDirectory(directory))
        m_files.createDirectory(directory);
    std::string target = (m_rejectedDirectory / number).text();
    for (int suffix = 1; m_files.exists(target) || m_files.isDirectory(target); ++suffix)
        target = (m_rejectedDirectory / (number + "." + std::to_string(suffix))).text();
    m_files.rename(pathOf(number), target);
    return target;
}

void RequestSpool::remove(const std::string& number)
{
    m_files.remove(pathOf(number));
}

} // namespace engine

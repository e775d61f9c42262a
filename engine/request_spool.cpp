#include "engine/request_spool.h"

#include <algorithm>
#include <utility>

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
    struct Request
    {
        std::string number;
        std::optional<platform::FileStat> stat;
    };
    std::vector<Request> requests;
    for (std::string& name : m_files.listFiles(pathOf("*"))) {
        if (protocol::isRequestName(name)) {
            auto stat = statOf(name);
            requests.push_back({std::move(name), std::move(stat)});
        }
    }
    // MOXDESK names each request by the lowest number free at the time, so a number freed meanwhile
    // puts a later request before an earlier one: the times of the files tell the order they were
    // written in. Files written within one step of the clock keep their numbers' order; one that
    // cannot be looked at now goes last (the book looks at it again).
    std::sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) {
        if (a.stat.has_value() != b.stat.has_value())
            return a.stat.has_value();
        if (a.stat && (a.stat->modifiedSeconds != b.stat->modifiedSeconds ||
                       a.stat->modifiedNanoseconds != b.stat->modifiedNanoseconds))
            return std::pair(a.stat->modifiedSeconds, a.stat->modifiedNanoseconds) <
                   std::pair(b.stat->modifiedSeconds, b.stat->modifiedNanoseconds);
        return numericallyBefore(a.number, b.number);
    });
    std::vector<std::string> numbers;
    numbers.reserve(requests.size());
    for (Request& request : requests)
        numbers.push_back(std::move(request.number));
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

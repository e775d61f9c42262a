#include "engine/request_spool.h"

#include <algorithm>
#include <set>

#include "platform/clock.h"
#include "protocol/engine_files.h"

namespace engine {

namespace {

bool numericallyBefore(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Same file, unchanged: the inode change time is left out, since reading does not touch it but
// some file systems move it for reasons of their own.
bool unchanged(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.inode == b.inode && a.device == b.device && a.length == b.length &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

} // namespace

RequestSpool::RequestSpool(platform::FileSystem& files, platform::Clock& clock,
                           basics::WindowsPath inputDirectory, basics::WindowsPath rejectedDirectory)
    : m_files(files), m_clock(clock), m_inputDirectory(std::move(inputDirectory)),
      m_rejectedDirectory(std::move(rejectedDirectory))
{
}

std::string RequestSpool::pathOf(const std::string& number) const
{
    return (m_inputDirectory / number).text();
}

std::vector<std::string> RequestSpool::waiting()
{
    std::vector<std::string> numbers;
    for (std::string& name : m_files.listFiles(pathOf("*"))) {
        if (protocol::isRequestName(name))
            numbers.push_back(std::move(name));
    }
    std::sort(numbers.begin(), numbers.end(), numericallyBefore);
    const std::set<std::string> present(numbers.begin(), numbers.end());
    std::erase_if(m_incomplete, [&](const auto& noted) { return !present.contains(noted.first); });
    return numbers;
}

bool RequestSpool::unchangedSinceIncomplete(const std::string& number, const platform::FileStat& stat) const
{
    const auto noted = m_incomplete.find(number);
    return noted != m_incomplete.end() && noted->second.settled && unchanged(noted->second.stat, stat);
}

bool RequestSpool::incompleteTooLong(const std::string& number, const platform::FileStat& stat, bool settled)
{
    const double now = m_clock.monotonicSeconds();
    const auto noted = m_incomplete.find(number);
    if (noted == m_incomplete.end() || !unchanged(noted->second.stat, stat)) {
        m_incomplete[number] = {stat, now, settled};
        return false;
    }
    noted->second.settled = noted->second.settled || settled;
    return now - noted->second.since >= IncompleteTimeoutSeconds;
}

void RequestSpool::forget(const std::string& number)
{
    m_incomplete.erase(number);
}

std::string RequestSpool::reject(const std::string& number)
{
    forget(number);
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
    forget(number);
    m_files.remove(pathOf(number));
}

} // namespace engine

#include <cstdint>
#include <limits>
#include <string>

#include "databank/data.h"
#include "databank/swap_hold.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

std::string serialKey(const std::string& prefix, std::int32_t number)
{
    return prefix + std::to_string(number);
}

} // namespace

std::int32_t Data::NextFreeSerial(const std::string& name, const std::string& prefix)
{
    const std::string path = ResolvePath(name);
    // The cache follows a file by its stamp; a databank that does not exist has none.
    const auto cacheUsable = [&] { return !m_cachingOff && !path.empty() && m_services.files.exists(path); };
    if (cacheUsable()) {
        if (const auto cached = cachedNextFreeSerial(name, path, prefix))
            return *cached;
    }
    std::int32_t number = 0;
    do {
        ++number;
    } while (number < std::numeric_limits<std::int32_t>::max() &&
             !trimBlanks(Query(name, serialKey(prefix, number))).empty());
    if (cacheUsable())
        recordNextFreeSerial(name, path, prefix, number);
    return number;
}

void Data::AppendSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    if (m_tracingOn)
        TraceLog("Database " + name + " Append serial [" + prefix + "] [" + value + "]");
    const std::int32_t number = NextFreeSerial(name, prefix);
    Set(name, serialKey(prefix, number), value);
    // A value of blanks alone removes the key, so the number stays free for the next append.
    if (m_cachingOff || m_writeCachingOff || trimBlanks(value).empty())
        return;
    const std::string path = ResolvePath(name);
    if (!path.empty() && m_services.files.exists(path))
        recordNextFreeSerial(name, path, prefix, number + 1);
}

void Data::RemoveSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    const std::int32_t count = NextFreeSerial(name, prefix) - 1;
    // Only an entry of this list that holds the value is removed: the highest-numbered one.
    const std::string wanted = trimBlanks(value);
    std::int32_t holder = count;
    while (holder >= 1 && !equalsIgnoringCase(Query(name, serialKey(prefix, holder)), wanted))
        --holder;
    if (holder < 1)
        return;
    const std::string last = serialKey(prefix, count);
    if (holder != count)
        Set(name, serialKey(prefix, holder), Query(name, last));
    RemoveEntry(name, last);
}

void Data::SimpleAddSerial(const std::string& name, const std::string& prefix, const std::string& value,
                           std::int32_t& number)
{
    const std::string key = serialKey(trimBlanks(prefix), number);
    // The line goes in as it stands, so it must stay one line.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "invalid value for key \"" + key + "\": a value may not hold CR or LF");
    RemoveEntry(name, key);
    const std::string path = ResolvePath(name);
    if (trimBlanks(name).empty() || path.empty() || path.back() == '\\')
        return;
    SwapHold swap = takeSwap(path, SwapWait::Quiet);
    auto file = m_services.files.open(path, platform::OpenMode::Append);
    const std::string fileNumber = std::to_string(file->number());
    file->write(key + "=" + value + "\r\n");
    file.reset();
    swap.release();
    if (m_tracingOn)
        TraceLog("Database " + name + " serial " + fileNumber + " SimpleAddSerial [" + prefix + "], [" +
                 value + "]");
}

} // namespace databank

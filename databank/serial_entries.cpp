/*
 * Keeps numbered lists in a databank, keyed by a prefix followed by 1, 2, 3 and so on, and
 * searches entries by value. The next free number comes from querying prefix 1 upward until an
 * entry is blank, and is cached under the file when caching is on. Appending, removing and simple
 * adding each run their steps inside one holdSwapThroughout on the resolved path. RemoveSerial
 * fills the removed slot with the last entry, so the list keeps running without gaps. The searches
 * read the whole file and report the last key that matches.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "databank/swap_file.h"
#include "databank/text.h"
#include "platform/failure.h"

// Serial entries: lists keyed prefix + 1, prefix + 2, ..., and the searches over entries.

namespace databank {

namespace {

// The number is written in plain decimal without padding: prefix "Item" and 12 give "Item12".
std::string serialKey(const std::string& prefix, std::int32_t number)
{
    return prefix + std::to_string(number);
}

struct Match
{
    std::string key;
    // The number is taken as soon as the file opens, so a trace shows it even when no line
    // matches.
    std::string fileNumber; // empty when no file was opened
};

// The key part of the last entry line of file (none: no databank) for which matches(key part, value part)
// holds; the value part is the untrimmed text after the first "=".
Match lastMatchingKey(const std::unique_ptr<platform::File>& file,
                      const std::function<bool(const std::string&, std::string_view)>& matches)
{
    Match match;
    if (!file)
        return match;
    match.fileNumber = std::to_string(file->number());
    std::string line;
    // Every line is read, and a later match overwrites an earlier one, so the key returned is the
    // last match in file order.
    while (file->readLine(line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = Data::KeyOfLine(line);
        if (matches(key, std::string_view(line).substr(equals + 1)))
            match.key = std::move(key);
    }
    return match;
}

// Both sides are upper-cased before the search, so "abc" is found in "xABCx"; an empty part is
// found in any text.
bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return upperCase(text).find(upperCase(part)) != std::string::npos;
}

} // namespace

// The first number whose entry holds nothing but blanks: with entries 1 and 2 filled, it queries
// 1, 2 and 3 and returns 3.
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
    // The loop stops at the largest int32, so the increment cannot overflow; that number is
    // returned even if its entry is filled.
    do {
        ++number;
    } while (number < std::numeric_limits<std::int32_t>::max() &&
             !trimBlanks(Query(name, serialKey(prefix, number))).empty());
    if (cacheUsable())
        recordNextFreeSerial(name, path, prefix, number);
    return number;
}

// With caching on and a value that is not blank, number + 1 is recorded, so the next append finds
// its number without querying.
void Data::AppendSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    if (m_tracingOn)
        trace("Database " + name + " Append serial [" + prefix + "] [" + value + "]");
    const std::string path = ResolvePath(name);
    // The free number is found and its entry set under one hold of the swap file.
    holdSwapThroughout(path, [&] {
        const std::int32_t number = NextFreeSerial(name, prefix);
        Set(name, serialKey(prefix, number), value);
        // A value of blanks alone removes the key, so the number stays free for the next append.
        if (m_cachingOff || m_writeCachingOff || trimBlanks(value).empty())
            return;
        if (!path.empty() && m_services.files.exists(path))
            recordNextFreeSerial(name, path, prefix, number + 1);
    });
}

// With 1=a, 2=b, 3=c and value "a", the holder stops at 1, entry 1 takes "c" from entry 3, and
// entry 3 is removed, leaving 1=c, 2=b.
void Data::RemoveSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    holdSwapThroughout(ResolvePath(name), [&] {
        const std::int32_t count = NextFreeSerial(name, prefix) - 1;
        // Only an entry of this list that holds the value is removed: the highest-numbered one.
        const std::string wanted = trimBlanks(value);
        std::int32_t holder = count;
        // The search runs from the highest number down and compares ignoring case.
        while (holder >= 1 && !equalsIgnoringCase(Query(name, serialKey(prefix, holder)), wanted))
            --holder;
        // No entry of the list holds the value: nothing changes.
        if (holder < 1)
            return;
        const std::string last = serialKey(prefix, count);
        // When the holder is already the last entry it is just removed.
        if (holder != count)
            Set(name, serialKey(prefix, holder), Query(name, last));
        RemoveEntry(name, last);
    });
}

// Puts the line straight under the given number, replacing any entry of that key, without looking
// at the rest of the list.
void Data::SimpleAddSerial(const std::string& name, const std::string& prefix, const std::string& value,
                           std::int32_t& number)
{
    const std::string key = serialKey(trimBlanks(prefix), number);
    // The line goes in as it stands, so it must stay one line.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "invalid value for key \"" + key + "\": a value may not hold CR or LF");
    const std::string path = ResolvePath(name);
    // One hold over the removal and the append, so that no other writer takes the key in between.
    holdSwapThroughout(path, [&] {
        RemoveEntry(name, key);
        // A blank name, or a path that is empty or ends in a backslash, gets no line after the
        // removal.
        if (trimBlanks(name).empty() || namesNoFile(path))
            return;
        // The swap file is held only around the append; the file is closed by reset before the
        // release, so the line is written while the swap is held.
        SwapHold swap = takeSwap(path, SwapWait::Quiet);
        auto file = m_services.files.open(path, platform::OpenMode::Append);
        const std::string fileNumber = std::to_string(file->number());
        file->write(key + "=" + value + "\r\n");
        file.reset();
        swap.release();
        if (m_tracingOn)
            trace("Database " + name + " serial " + fileNumber + " SimpleAddSerial [" + prefix + "], [" +
                  value + "]");
    });
}

void Data::RemoveAllSerials(const std::string& name, const std::string& prefix)
{
    const std::string path = ResolvePath(name);
    const std::string wanted = upperCase(trimBlanks(prefix));
    const auto keep = [&wanted](const std::string& line) {
        return line.find('=') == std::string::npos ||
               upperCase(KeyOfLine(line)).find(wanted) == std::string::npos;
    };
    const auto numbers = path.empty() || !m_services.files.exists(path)
                             ? std::nullopt
                             : rewriteUnderSwap(path, keep, std::string());
    if (!m_tracingOn)
        return;
    if (!numbers) {
        trace("Database " + name + " serial " + " RemoveAllSerials [" + prefix + "] DATABANK NOT FOUND!!");
        return;
    }
    trace("Database " + name + " serial " + std::to_string(numbers->newFile) + " RemoveAllSerials [" +
          prefix + "]");
    trace("Swap serial " + std::to_string(numbers->swapFile) + " RemoveAllSerials");
}

// --- Searching --------------------------------------------------------------------------------

std::string Data::FindSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    // Returns the last key whose trimmed value equals the trimmed value ignoring case and whose
    // key holds the trimmed prefix anywhere; empty when none does.
    const std::string wantedPrefix = trimBlanks(prefix);
    const std::string wantedValue = trimBlanks(value);
    const Match match = lastMatchingKey(openIfPresent(m_services.files, ResolvePath(name)),
                                        [&](const std::string& key, std::string_view entryValue) {
                                            return equalsIgnoringCase(trimBlanks(entryValue), wantedValue) &&
                                                   containsIgnoringCase(key, wantedPrefix);
                                        });
    if (m_tracingOn)
        trace("Database " + name + " serial " + match.fileNumber + " FindSerial ==>> [" + match.key + "]");
    return match.key;
}

std::int32_t Data::SerialOf(const std::string& name, const std::string& prefix, const std::string& value)
{
    const std::string key = FindSerial(name, prefix, value);
    // The number is read after as many characters as prefix has: "Item12" with prefix "Item" gives
    // LeadingNumber("12"); a key no longer than the prefix gives 0.
    return key.size() > prefix.size() ? LeadingNumber(key.substr(prefix.size())) : 0;
}

std::string Data::FindEntry(const std::string& name, const std::string& text)
{
    // Only the value part is searched, untrimmed and ignoring case; the key plays no part.
    const std::string wanted = trimBlanks(text);
    const Match match = lastMatchingKey(openIfPresent(m_services.files, ResolvePath(name)),
                                        [&](const std::string&, std::string_view entryValue) {
                                            return containsIgnoringCase(entryValue, wanted);
                                        });
    if (m_tracingOn)
        trace("Database " + name + " serial " + match.fileNumber + " FindEntry [" + text + "] ==>> [" +
              match.key + "]");
    return match.key;
}

} // namespace databank

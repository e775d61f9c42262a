/*
 * Finds the last entry of a databank file that meets a test and returns that entry's key.
 * lastMatchingKey opens the file at the resolved path and skips lines without "=". Each later
 * match overwrites the earlier one, and the file's number is kept for the trace line. FindSerial
 * wants an exact value, ignoring case and outer blanks, and a key that contains the prefix.
 * SerialOf turns the key's text after the prefix into a number. FindEntry accepts any entry whose
 * value contains the text.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "databank/open_if_present.h"
#include "databank/text.h"

namespace databank {

namespace {

struct Match
{
    std::string key;
    std::string fileNumber; // empty when no file was opened
};

// The key part of the last entry line of the file at path for which matches(key part, value part)
// holds; the value part is the untrimmed text after the first "=".
Match lastMatchingKey(platform::FileSystem& files, const std::string& path,
                      const std::function<bool(const std::string&, std::string_view)>& matches)
{
    // Returned unchanged when the file is absent, with an empty key and an empty file number.
    Match match;
    const auto file = openIfPresent(files, path);
    if (!file)
        return match;
    match.fileNumber = std::to_string(file->number());
    std::string line;
    while (file->readLine(line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = Data::KeyOfLine(line);
        // The value part reaches the predicate untrimmed, so each caller decides whether blanks
        // around it count.
        if (matches(key, std::string_view(line).substr(equals + 1)))
            match.key = std::move(key);
    }
    return match;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    // Both sides are upper-cased so the search ignores case, and an empty part is found in any
    // text.
    return upperCase(text).find(upperCase(part)) != std::string::npos;
}

} // namespace

std::string Data::FindSerial(const std::string& name, const std::string& prefix, const std::string& value)
{
    const std::string wantedPrefix = trimBlanks(prefix);
    const std::string wantedValue = trimBlanks(value);
    const Match match = lastMatchingKey(m_services.files, ResolvePath(name),
                                        [&](const std::string& key, std::string_view entryValue) {
                                            return equalsIgnoringCase(trimBlanks(entryValue), wantedValue) &&
                                                   containsIgnoringCase(key, wantedPrefix);
                                        });
    if (m_tracingOn)
        TraceLog("Database " + name + " serial " + match.fileNumber + " FindSerial ==>> [" + match.key + "]");
    return match.key;
}

std::int32_t Data::SerialOf(const std::string& name, const std::string& prefix, const std::string& value)
{
    const std::string key = FindSerial(name, prefix, value);
    // The key is cut at the length of prefix as passed. Prefix "Item" and key "Item12" give
    // LeadingNumber("12") = 12, and a key no longer than the prefix gives 0.
    return key.size() > prefix.size() ? LeadingNumber(key.substr(prefix.size())) : 0;
}

std::string Data::FindEntry(const std::string& name, const std::string& text)
{
    const std::string wanted = trimBlanks(text);
    const Match match = lastMatchingKey(m_services.files, ResolvePath(name),
                                        [&](const std::string&, std::string_view entryValue) {
                                            return containsIgnoringCase(entryValue, wanted);
                                        });
    if (m_tracingOn)
        TraceLog("Database " + name + " serial " + match.fileNumber + " FindEntry [" + text + "] ==>> [" +
                 match.key + "]");
    return match.key;
}

} // namespace databank

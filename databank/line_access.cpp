/*
 * Answers the entry at a line number, and the number of lines in a databank. Each first asks the
 * caches unless caching is off, and otherwise reads the file from its start. A query that meets no
 * matching line reads the whole file, so it also records the line count. Outcomes are recorded
 * only when the file was really opened. Traces name the open file's number.
 */
#include <cstdint>
#include <string>

#include "databank/data.h"
#include "databank/text.h"

namespace databank {

namespace {

// A last line without any character is the end of the final line end, not a line of its own.
std::int32_t countOfLines(std::int32_t linesRead, bool lastLineEmpty)
{
    // Example: three lines read with the third empty count as 2, while zero lines read stay 0.
    return linesRead > 0 && lastLineEmpty ? linesRead - 1 : linesRead;
}

} // namespace

LineEntry Data::QueryByLineNumber(const std::string& name, std::int32_t number)
{
    const std::string path = ResolvePath(name);
    auto& files = m_services.files;
    // An empty or absent file answers the empty entry without being opened or recorded.
    if (namesNoFile(path) || !files.exists(path) || files.stat(path).length == 0)
        return {};

    if (!m_cachingOff) {
        if (const auto cached = cachedLine(name, path, number)) {
            if (m_tracingOn)
                trace("Database " + name + " Query by linenumber [" + std::to_string(number) +
                      "] ==>> DeCached [" + cached->Key + " = " + cached->Value + "]");
            return *cached;
        }
    }

    LineEntry entry;
    std::string handle;
    bool readToEnd = false;
    std::int32_t linesRead = 0;
    bool lastLineEmpty = false;
    if (const auto file = openIfPresent(files, path)) {
        handle = std::to_string(file->number());
        std::string line;
        readToEnd = true;
        while (file->readLine(line)) {
            ++linesRead;
            lastLineEmpty = line.empty();
            // Lines count from 1. A line at number without "=" does not stop the read, and neither
            // does a number of 0 or below. In those cases the file is read to its end and the
            // empty entry comes back.
            if (linesRead == number && line.find('=') != std::string::npos) {
                entry = {KeyOfLine(line), ValueOfLine(line)};
                readToEnd = false;
                break;
            }
        }
    }

    // A file that vanished before it was read has no stamp to keep the outcome under.
    if (!m_cachingOff && !handle.empty()) {
        // Only a read that found no entry reached the end, so only then is linesRead the file's
        // whole count.
        if (readToEnd)
            recordLineCount(name, path, countOfLines(linesRead, lastLineEmpty));
        recordLine(name, path, number, entry);
    }
    if (m_tracingOn)
        trace("Database " + name + " serial " + handle + " QueryByLineNumber [" + std::to_string(number) +
              "] ==>> [" + entry.Key + "=" + entry.Value + "]");
    return entry;
}

std::int32_t Data::CountLines(const std::string& name)
{
    const std::string path = ResolvePath(name);
    auto& files = m_services.files;
    // An empty file counts 0 lines without being opened or recorded.
    if (files.stat(path).length == 0)
        return 0;

    if (!m_cachingOff) {
        if (const auto cached = cachedLineCount(name, path))
            return *cached;
    }

    std::string handle;
    std::int32_t linesRead = 0;
    bool lastLineEmpty = false;
    if (const auto file = openIfPresent(files, path)) {
        handle = std::to_string(file->number());
        std::string line;
        while (file->readLine(line)) {
            ++linesRead;
            lastLineEmpty = line.empty();
        }
    }
    const std::int32_t count = countOfLines(linesRead, lastLineEmpty);

    if (!m_cachingOff && !handle.empty())
        recordLineCount(name, path, count);
    if (m_tracingOn)
        trace("Database " + name + " serial " + handle + "(number of lines) ==>> [" + std::to_string(count) +
              "]");
    return count;
}

} // namespace databank

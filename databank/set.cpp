#include <cstddef>
#include <memory>
#include <string_view>

#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/swap_file.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

constexpr const char* LineEnd = "\r\n";

// A key holding "=" or a line end, or a value holding a line end, would put other entries into
// the file than the one asked for.
void refuseInjection(const std::string& key, const std::string& value)
{
    if (key.find_first_of("=\r\n") != std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "invalid key \"" + key + "\": a key may not hold \"=\", CR or LF");
    if (value.find_first_of("\r\n") != std::string::npos)
        throw platform::Failure(platform::FailureKind::InvalidArgument,
                                "invalid value for key \"" + key + "\": a value may not hold CR or LF");
}

// A databank name or key of blanks alone names nothing to write.
bool namesNothing(const std::string& name, const std::string& key)
{
    return trimBlanks(name).empty() || trimBlanks(key).empty();
}

std::string removeEntryTrace(const std::string& name, const std::string& key)
{
    return "Database " + name + " serial " + " RemoveEntry [" + key + "]";
}

std::string numberText(const std::optional<int>& number)
{
    return number ? std::to_string(*number) : std::string();
}

} // namespace

void Data::Set(const std::string& name, const std::string& key, const std::string& value)
{
    if (!namesNothing(name, key))
        refuseInjection(key, value);
    writeKey(name, key, value);
}

void Data::writeKey(const std::string& name, const std::string& key, const std::string& value)
{
    if (namesNothing(name, key))
        return;
    const std::string path = ResolvePath(name);
    if (namesNoFile(path))
        return;

    auto& files = m_services.files;
    const bool writeCacheInUse = !m_writeCachingOff && !m_cachingOff;
    SetProgress progress;
    progress.valueWritten = value;
    const bool removal = trimBlanks(value).empty();
    if (removal) {
        progress.methods = "Removing. ";
        StandardWrite(path, key, value, progress);
    } else {
        if (writeCacheInUse && files.exists(path) && writeAlreadyCached(path, key, value)) {
            if (m_tracingOn)
                trace("Database " + trimBlanks(path) + " Set [" + trimBlanks(key) +
                      "] ==>> DeCached from write cache [" + trimBlanks(value) + "] value already recorded");
            return;
        }
        if (!WriteInPlace(path, key, value, progress))
            StandardWrite(path, key, value, progress);
    }

    if (writeCacheInUse)
        recordWrite(trimBlanks(path), key, removal ? std::string() : progress.valueWritten);
    if (m_tracingOn) {
        trace("Database " + name + " serial " + numberText(progress.newFileNumber) + " Set [" + key + "], [" +
              progress.valueWritten + "]");
        trace(" Methods: " + progress.methods);
        trace(" Swap serial " + numberText(progress.swapFileNumber) + " Set");
        trace(" Bytes inscribed " + numberText(progress.inscribed));
    }
}

void Data::RemoveEntry(const std::string& name, const std::string& key)
{
    if (m_tracingOn)
        trace(removeEntryTrace(name, key));
    Set(name, key, std::string());
}

void Data::removeFoundEntry(const std::string& name, const std::string& key)
{
    if (m_tracingOn)
        trace(removeEntryTrace(name, key));
    writeKey(name, key, std::string());
}

void Data::StandardWrite(const std::string& path, const std::string& key, const std::string& value,
                         SetProgress& progress)
{
    progress.methods += "Doesn't fit in or is empty (using standard method). ";
    const std::string trimmedKey = trimBlanks(key);
    const auto keep = [&trimmedKey](const std::string& line) {
        const std::string trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '=' || trimmed.back() == '=')
            return false;
        return line.find('=') == std::string::npos || !sameKey(KeyOfLine(line), trimmedKey);
    };
    // A value of blanks alone is a removal that still leaves the key with nothing after the "=".
    const std::string lastLine = value.empty() ? std::string() : trimmedKey + "=" + trimBlanks(value);
    if (const auto numbers = rewriteUnderSwap(path, keep, lastLine)) {
        progress.newFileNumber = numbers->newFile;
        if (numbers->swapFile != 0)
            progress.swapFileNumber = numbers->swapFile;
    }
}

void Data::writeBackTempDir()
{
    Set(LocationDatabank, "Temporary path", m_tempDir);
}

void Data::removeEmptyEntry(const std::string& name, const std::string& key)
{
    // While the temporary directory is still being settled there is nowhere to put a swap file.
    // The entry met then is "Temporary path" of the location databank, empty, and the write-back
    // that follows rewrites it.
    if (m_tempDir.empty())
        return;
    removeFoundEntry(name, key);
}

// --- Rewriting under the swap file -----------------------------------------------------------

std::optional<Data::RewriteNumbers>
Data::rewriteUnderSwap(const std::string& path, const std::function<bool(const std::string&)>& keepLine,
                       const std::string& lastLine)
{
    return rewriteUnderSwap(path, keepLine, [&lastLine](const LineSink& put) {
        if (!lastLine.empty())
            put(lastLine);
    });
}

std::optional<Data::RewriteNumbers>
Data::rewriteUnderSwap(const std::string& path, const std::function<bool(const std::string&)>& keepLine,
                       const LineSource& newLines)
{
    const LineSource checkedLines = [&newLines](const LineSink& put) {
        newLines([&put](std::string_view line) {
            if (line.find_first_of("\r\n") != std::string_view::npos)
                throw platform::Failure(platform::FailureKind::InvalidArgument,
                                        "A line break inside a new line: " + std::string(line));
            put(line);
        });
    };
    auto& files = m_services.files;
    // The new file is made before the swap file is taken, so that it holds the lower file number.
    std::unique_ptr<SiblingFile> fresh;
    if (files.exists(path))
        fresh = std::make_unique<SiblingFile>(files, m_services.clock, path);
    SwapHold swap = takeSwap(path, SwapWait::Traced);

    if (!files.exists(path)) {
        std::string text;
        checkedLines([&text](std::string_view line) { (text += line) += LineEnd; });
        if (!text.empty())
            files.open(path, platform::OpenMode::Append)->write(text);
        return std::nullopt;
    }
    if (!fresh)
        fresh = std::make_unique<SiblingFile>(files, m_services.clock, path);
    const RewriteNumbers numbers{fresh->number(), swap.held() ? swap.file().number() : 0};
    {
        // The swap file keeps the previous content while the write runs, as other writers expect;
        // the databank itself stays whole until the new content takes its place.
        auto previous = files.open(path, platform::OpenMode::Read);
        fresh->writeLines(
            *previous, [&keepLine](std::size_t, std::string& line) { return keepLine(line); }, checkedLines,
            swap.held() ? &swap.file() : nullptr);
    }
    fresh->replaceDatabank();
    swap.release();
    return numbers;
}

void Data::RewriteLines(const std::string& name, const std::function<bool(const std::string&)>& keepLine,
                        const std::vector<std::string>& newLines)
{
    RewriteLinesFrom(name, keepLine, [&newLines](const LineSink& put) {
        for (const std::string& line : newLines)
            put(line);
    });
}

void Data::RewriteLinesFrom(const std::string& name, const std::function<bool(const std::string&)>& keepLine,
                            const LineSource& newLines)
{
    const std::string path = ResolvePath(name);
    if (namesNoFile(path))
        return;
    rewriteUnderSwap(path, keepLine, newLines);
}

} // namespace databank

#include "databank/data.h"
#include "databank/set_progress.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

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
    if (path.empty() || path.back() == '\\')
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
                TraceLog("Database " + trimBlanks(path) + " Set [" + trimBlanks(key) +
                         "] ==>> DeCached from write cache [" + trimBlanks(value) +
                         "] value already recorded");
            return;
        }
        if (!WriteInPlace(path, key, value, progress))
            StandardWrite(path, key, value, progress);
    }

    if (writeCacheInUse && files.exists(path))
        recordWrite(trimBlanks(path), key, removal ? std::string() : progress.valueWritten);
    if (m_tracingOn) {
        TraceLog("Database " + name + " serial " + numberText(progress.newFileNumber) + " Set [" + key +
                 "], [" + progress.valueWritten + "]");
        TraceLog(" Methods: " + progress.methods);
        TraceLog(" Swap serial " + numberText(progress.swapFileNumber) + " Set");
        TraceLog(" Bytes inscribed " + numberText(progress.inscribed));
    }
}

void Data::RemoveEntry(const std::string& name, const std::string& key)
{
    if (m_tracingOn)
        TraceLog(removeEntryTrace(name, key));
    Set(name, key, std::string());
}

void Data::removeFoundEntry(const std::string& name, const std::string& key)
{
    if (m_tracingOn)
        TraceLog(removeEntryTrace(name, key));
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

} // namespace databank

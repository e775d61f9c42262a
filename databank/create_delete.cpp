#include <cstdint>
#include <limits>
#include <string>

#include "basics/date_time_text.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/text.h"
#include "platform/failure.h"

namespace databank {

namespace {

using platform::Failure;
using platform::FailureKind;

// Creates the databank with its two markers; it appears whole or not at all. A file that another
// program made since the test is never replaced: false then, and the databank counts as existing.
bool createMarked(platform::FileSystem& files, const platform::Clock& clock, const std::string& path)
{
    SiblingFile fresh(files, clock, path);
    fresh.write("INTERNAL FLAG = EXISTS!\r\nTDS = " +
                basics::dateTimeText(clock.now(), "hh:mm:ss MM-DD-YYYY") + "\r\n");
    return fresh.createDatabank();
}

} // namespace

void Data::CreateDatabank(const std::string& name)
{
    const std::string path = ResolvePath(name);
    if (namesNoFile(path))
        throw Failure(FailureKind::InvalidArgument, "No databank file is named by [" + name + "]");
    auto& files = m_services.files;
    if (!files.exists(path) && createMarked(files, m_services.clock, path))
        return;
    if (Query(name, "TDS").empty()) {
        const auto modified = platform::localDateTime(files.stat(path).modifiedSeconds);
        Set(name, "TDS", basics::dateTimeText(modified, "DD.MM.YYYY hh:mm:ss"));
    }
    if (Query(name, "INTERNAL FLAG") != "EXISTS!")
        Set(name, "INTERNAL FLAG", "EXISTS!");
}

void Data::DeleteDatabank(const std::string& name)
{
    const std::string path = ResolvePath(name);
    auto& files = m_services.files;
    if (path.empty() || !files.exists(path))
        return;
    if (upperCase(trimBlanks(Query(name, "Unreal delete"))) == "YES") {
        Set(name, "INTERNAL FLAG", "DELETED!");
        return;
    }
    // Another program may have deleted it since the test: the databank is gone, as asked.
    platform::absentIfNotFound([&] { files.remove(path); });
}

// --- Numbered files ---------------------------------------------------------------------------

std::string Data::FreeNumberedFile(const std::string& dir)
{
    return numberedFile(dir, freeNumberFrom(dir, 1));
}

// A databank name, so dir keeps every byte as given.
std::string Data::numberedFile(const std::string& dir, std::int32_t number)
{
    return basics::joinText(dir, std::to_string(number));
}

std::int32_t Data::freeNumberFrom(const std::string& dir, std::int32_t first)
{
    for (std::int32_t number = first;; ++number) {
        if (!m_services.files.exists(numberedFile(dir, number)))
            return number;
        // The counter is 32 bits wide; stepping past its end would wrap onto names already taken.
        if (number == std::numeric_limits<std::int32_t>::max())
            throw platform::Failure(platform::FailureKind::Io, "no free file number left in " + dir);
    }
}

std::string Data::ClaimNumberedFile(const std::string& dir)
{
    for (std::int32_t first = 1;;) {
        const std::int32_t number = freeNumberFrom(dir, first);
        std::string candidate = numberedFile(dir, number);
        // Claimed where Set will write the request, which for a name without a drive (an empty
        // input directory gives "\1") is not where the number was tested.
        const std::string path = ResolvePath(candidate);
        try {
            m_services.files.open(path, platform::OpenMode::CreateExclusive);
            return candidate;
        } catch (const platform::Failure& failure) {
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        }
        // Taken in between by another writer, or a directory or hidden file stands there. Past the
        // counter's end the next search wraps round to its lowest value.
        first = static_cast<std::int32_t>(static_cast<std::int64_t>(number) + 1);
    }
}

} // namespace databank

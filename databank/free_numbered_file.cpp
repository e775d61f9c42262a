#include <cstdint>
#include <limits>
#include <string>

#include "databank/data.h"
#include "platform/failure.h"

namespace databank {

std::string Data::FreeNumberedFile(const std::string& dir)
{
    return freeNumberedFileFrom(dir, 1);
}

std::string Data::freeNumberedFileFrom(const std::string& dir, std::int32_t first)
{
    const std::string base = (!dir.empty() && dir.back() == '\\') ? dir : dir + "\\";
    for (std::int32_t number = first;; ++number) {
        std::string candidate = base + std::to_string(number);
        if (!m_services.files.exists(candidate))
            return candidate;
        // The counter is 32 bits wide; stepping past its end would wrap onto names already taken.
        if (number == std::numeric_limits<std::int32_t>::max())
            throw platform::Failure(platform::FailureKind::Io, "no free file number left in " + dir);
    }
}

std::string Data::ClaimNumberedFile(const std::string& dir)
{
    for (std::int32_t first = 1;;) {
        std::string candidate = freeNumberedFileFrom(dir, first);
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
        // Taken in between by another writer, or a directory or hidden file stands there.
        first = static_cast<std::int32_t>(std::stol(candidate.substr(candidate.rfind('\\') + 1))) + 1;
    }
}

} // namespace databank

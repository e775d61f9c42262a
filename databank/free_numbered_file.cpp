#include <cstdint>
#include <limits>
#include <string>

#include "databank/data.h"
#include "platform/failure.h"

namespace databank {

std::string Data::FreeNumberedFile(const std::string& dir)
{
    const std::string base = (!dir.empty() && dir.back() == '\\') ? dir : dir + "\\";
    for (std::int32_t number = 1;; ++number) {
        std::string candidate = base + std::to_string(number);
        if (!m_services.files.exists(candidate))
            return candidate;
        // The counter is 32 bits wide; stepping past its end would wrap onto names already taken.
        if (number == std::numeric_limits<std::int32_t>::max())
            throw platform::Failure(platform::FailureKind::Io, "no free file number left in " + dir);
    }
}

} // namespace databank

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

// Wrappers that only know single bytes (test doubles) still write a span, one byte after another.
void File::writeAt(std::uint64_t position, std::string_view bytes)
{
    for (const char byte : bytes)
        writeByte(position++, static_cast<unsigned char>(byte));
}

} // namespace platform

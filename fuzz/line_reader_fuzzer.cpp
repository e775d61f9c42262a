// The line reader against a plain splitter: random bytes as a file, read line by line. The first
// byte can put the bytes after a long first line (one input in eight) so that they straddle the reader's 64 KiB buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_site.h"
#include "fuzz/support/reference_lines.h"
#include "platform/file_system.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::size_t bufferBytes = 64 * 1024;
    const auto choice = data[0];
    std::string bytes;
    if ((choice & 0xe0) == 0xe0)
        bytes.assign(bufferBytes - (choice & 0x1f), 'x');
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const FuzzSite& site = FuzzSite::instance();
    site.write("lines", bytes);
    FreshData fresh;
    std::vector<std::string> lines;
    {
        const auto file = fresh.files.open("C:\\db\\lines", platform::OpenMode::Read);
        std::string line;
        while (file->readLine(line))
            lines.push_back(line);
        FUZZ_REQUIRE(line.empty(), "the end of the file leaves the line empty");
        FUZZ_REQUIRE(!file->readLine(line), "the end of the file stays the end");
    }
    const std::vector<std::string> expected = referenceLines(bytes);
    FUZZ_REQUIRE(lines.size() == expected.size(), "number of lines " + std::to_string(lines.size()) +
                                                      ", expected " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        FUZZ_REQUIRE(lines[i] == expected[i], "line " + std::to_string(i) + " read as " + shown(lines[i]) +
                                                  ", expected " + shown(expected[i]));
    FUZZ_REQUIRE(fresh.files.fileNumbers().lowestFree() == 1, "the file was closed");
    return 0;
}
